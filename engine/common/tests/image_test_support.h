/*
 * Points TMPDIR at a fresh folder before each test body runs and puts the old setting back
 * afterwards, so temporary files that follow TMPDIR can be counted with TempEntries. Path and Name
 * place a test's own files beside that folder, in the root, where they do not disturb the count.
 */
#pragma once
// Shared by the image-file tests: a private folder per test that is also
// the process's temporary folder, and byte helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/win/text.h"

namespace image_test {

namespace fs = std::filesystem;

class ImageDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<testing_support::TempRoot>();
    if (const char* old = std::getenv("TMPDIR")) saved_tmpdir_ = old;
    // Kept apart from the saved text, because a TMPDIR set to an empty string must be restored as
    // empty, not unset.
    had_tmpdir_ = std::getenv("TMPDIR") != nullptr;
    tmp_ = root_->path() / "tmp";
    fs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    // Released last, so TMPDIR no longer names a folder under the root when the root goes.
    root_.reset();
  }

  fs::path Path(const std::string& name) const { return root_->path() / name; }
  std::u16string Name(const std::string& name) const { return win::FromUtf8(Path(name).string()); }
  // Entries left in the temporary folder.
  size_t TempEntries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(tmp_), fs::directory_iterator()));
  }

  fs::path tmp_;

 private:
  std::unique_ptr<testing_support::TempRoot> root_;
  std::string saved_tmpdir_;
  bool had_tmpdir_ = false;
};

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace image_test
