// The document the job-run tests play: two draft sheets, as the spooler
// keeps a job file (document.km) and as the printer reads it
// (document-stream.prn). ctest makes it once for all of them (the fixture
// demo_kept_document, which names its folder in BREVANT_KEPT_DOCUMENT); a
// test program run on its own makes its own in a root of its own.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"

namespace fault_runs {

class KeptDocument {
 public:
  static constexpr int kSheets = 2;

  // Made, or found, at the first call; "" when it is there, else why not.
  static const std::string& Problem() { return Get().problem_; }
  static std::filesystem::path File() { return Get().folder_ / "document.km"; }
  static std::filesystem::path Stream() { return Get().folder_ / "document-stream.prn"; }
 private:
  friend class KeptDocumentRelease;
  static KeptDocument& Get() {
    static KeptDocument document;
    return document;
  }

  KeptDocument() {
    if (const char* given = std::getenv("BREVANT_KEPT_DOCUMENT"); given != nullptr && *given != '\0') {
      folder_ = Held(given);
      if (!std::filesystem::exists(folder_ / "document.km") || !std::filesystem::exists(folder_ / "document-stream.prn"))
        problem_ = "the kept document is not in " + std::string(given) + " (BREVANT_KEPT_DOCUMENT)";
      return;
    }
    root_ = std::make_unique<testing_support::TempRoot>();
    folder_ = root_->path() / "doc";
    const testing_support::ProgramRun made = testing_support::RunProgram(
        testing_support::BuildDriversDir() / "demo",
        {folder_.string(), "--document", "--copies", std::to_string(kSheets), "--mode", "draft"}, 2048, 300000);
    if (made.exit_code != 0) problem_ = "demo ended with " + std::to_string(made.exit_code) + ": " + made.err;
  }

  // The folder `given` leads to, under a shared lock of it that this
  // program keeps: another test run of the build points the name at a
  // document of its own and removes this one only once nobody reads it
  // (kept_document.sh). `given` itself when it cannot be locked.
  static std::filesystem::path Held(const std::filesystem::path& given) {
    for (int tries = 0; tries < 100; ++tries) {
      std::error_code ec;
      const std::filesystem::path folder = std::filesystem::canonical(given, ec);
      if (ec) break;
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;
      // Still the folder the name leads to once locked: not removed meanwhile.
      if (::flock(fd, LOCK_SH) == 0 && std::filesystem::canonical(given, ec) == folder) return folder;
      ::close(fd);
    }
    return given;
  }

  std::unique_ptr<testing_support::TempRoot> root_;
  std::filesystem::path folder_;
  std::string problem_;
};

// The root a document was made in goes with the program's last test, while
// a process it left behind can still fail that test.
class KeptDocumentRelease : public testing::Environment {
 public:
  void TearDown() override { KeptDocument::Get().root_.reset(); }
};
inline testing::Environment* const kKeptDocumentRelease = testing::AddGlobalTestEnvironment(new KeptDocumentRelease);

}  // namespace fault_runs
