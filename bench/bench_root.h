#pragma once
// A runtime root of a benchmark's own, its drivers linked from the build's
// printer-driver directory; removed with the object.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct BenchRoot {
  std::filesystem::path path;
  explicit BenchRoot(const std::string& name) {
    std::string t = "/tmp/bench-" + name + "-XXXXXX";
    if (::mkdtemp(t.data()) == nullptr) std::abort();
    path = t;
    std::filesystem::create_directories(path / "drivers");
    for (const auto& e : std::filesystem::directory_iterator(BREVANT_DRIVERS_DIR))
      std::filesystem::create_symlink(e.path(), path / "drivers" / e.path().filename());
    ::setenv("BREVANT_ROOT", path.c_str(), 1);
  }
  ~BenchRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  BenchRoot(const BenchRoot&) = delete;
  BenchRoot& operator=(const BenchRoot&) = delete;
};
