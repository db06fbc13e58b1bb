#pragma once
// For fuzz targets whose reader takes a file by name: one private folder
// for the run, removed at exit, and each input written to a file in it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

class ScratchDir {
 public:
  // prefix: "/tmp/fuzz-name-"; the folder is prefix followed by six letters.
  explicit ScratchDir(const std::string& prefix) {
    std::string t = prefix + "XXXXXX";
    if (::mkdtemp(t.data()) == nullptr) __builtin_trap();
    path_ = t;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) __builtin_trap();
}

}  // namespace fuzz
