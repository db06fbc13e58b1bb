#pragma once
// For fuzz targets whose reader takes a file by name: one private folder
// for the run (in memory where the system has a memory file system),
// removed at exit, and each input written to a file in it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

class ScratchDir {
 public:
  // name: "fuzz-name-"; the folder is /dev/shm/ (else /tmp/) followed by
  // the name and six letters.
  explicit ScratchDir(const std::string& name) {
    std::error_code ec;
    const char* base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm/" : "/tmp/";
    std::string t = base + name + "XXXXXX";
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

// A runtime root of its own for the run, named by BREVANT_ROOT, with the
// folders the stand-ins expect.
class ScratchRoot : public ScratchDir {
 public:
  explicit ScratchRoot(const std::string& name) : ScratchDir(name) {
    for (const char* sub : {"drivers", "windows", "run", "spool", "registry"})
      std::filesystem::create_directories(std::filesystem::path(path()) / sub);
    ::setenv("BREVANT_ROOT", path().c_str(), 1);
  }
};

// A file the target takes beside its inputs (a picture, a base source);
// traps when it is missing or empty.
inline std::string ReadFixture(const char* path) {
  std::string bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
  }
  if (bytes.empty()) __builtin_trap();
  return bytes;
}

inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) __builtin_trap();
}

}  // namespace fuzz
