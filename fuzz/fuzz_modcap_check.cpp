// The capability-file check of the build on any file: every media and
// print mode the file names is read inside it, and the halftoning library
// is asked only what the engine would ask; a file that is not one is
// refused with a reason, and nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ht_module.h"
#include "fuzz/fuzz_files.h"
#include "models/modcap_check.h"

namespace {

namespace fs = std::filesystem;

// A root whose printer-driver directory is the build's, as modcap_check
// --drivers makes one.
struct Fixture {
  fuzz::ScratchRoot root{"fuzz-modcap-check-"};
  std::unique_ptr<HTModule> ht;
  std::string input;
  Fixture() {
    const fs::path drivers = fs::path(root.path()) / "drivers";
    fs::remove(drivers);
    fs::create_directory_symlink(DRIVERS_DIR, drivers);
    ht = std::make_unique<HTModule>();
    if (ht->state() != HTModule::kReady || ht->StartJob(nullptr) < 0) __builtin_trap();
    input = (fs::path(root.path()) / "input.CVC").string();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  fuzz::WriteInput(f.input, data, size);
  std::vector<modcap::Refusal> refusals;
  std::string error;
  if (!modcap::CheckFile(f.input, *f.ht, &refusals, &error) && error.empty()) __builtin_trap();
  for (const modcap::Refusal& r : refusals) (void)modcap::Describe(r);
  return 0;
}
