#pragma once
// What the benches of whole print roads share: a runtime root of their
// own, and objects that live from first use until main ends them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace bench {

// A fresh runtime root in /tmp, its printer-driver directory linked to the
// build's (BREVANT_DRIVERS_DIR), removed with the object.
class Root {
 public:
  explicit Root(const std::string& name) {
    std::string t = "/tmp/" + name + "-XXXXXX";
    if (::mkdtemp(t.data()) == nullptr) std::abort();
    path_ = t;
    std::filesystem::create_directories(path_ / "drivers");
    for (const auto& e : std::filesystem::directory_iterator(BREVANT_DRIVERS_DIR))
      std::filesystem::create_symlink(e.path(), path_ / "drivers" / e.path().filename());
    ::setenv("BREVANT_ROOT", path_.c_str(), 1);
  }
  ~Root() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One T, made on first use; main ends it (End) before the engine's own
// statics go.
template <class T>
class Late {
 public:
  static T& Get() {
    if (!Slot()) Slot() = std::make_unique<T>();
    return *Slot();
  }
  static void End() { Slot().reset(); }

 private:
  static std::unique_ptr<T>& Slot() {
    static std::unique_ptr<T> slot;
    return slot;
  }
};

// The main of a bench whose objects are Late<T>s: runs the benchmarks, then
// ends the objects while the engine's statics still stand.
template <class... Ts>
int RunAndEnd(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (Late<Ts>::End(), ...);
  return 0;
}

}  // namespace bench
