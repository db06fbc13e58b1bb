// LNKCLEAN on a string library of any bytes: the shortcut names it holds
// remove shortcuts of the Startup folder only, never a file beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_files.h"
#include "platform/win/drives.h"
#include "platform/win/shell_folders.h"
#include "platform/win/text.h"
#include "setup/lnkclean.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path library, startup;
};

const Folders& Setup() {
  static const fuzz::ScratchRoot root("fuzz-lnkclean-");
  static const Folders f = [] {
    Folders r;
    const fs::path cvk4 = win::DrivePath("C:\\CVK4");
    fs::create_directories(cvk4);
    r.library = cvk4 / "STRPACK2.DLL";
    r.startup = win::DrivePath(win::ToUtf8(win::SHGetSpecialFolderPathW(win::kCsidlCommonStartup, true)));
    if (r.startup.empty()) __builtin_trap();
    return r;
  }();
  return f;
}

void Touch(const fs::path& p) { fuzz::WriteInput(p.string(), reinterpret_cast<const uint8_t*>("link"), 4); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Folders& f = Setup();
  fuzz::WriteInput(f.library.string(), data, size);
  // Files a name with a path could reach: the folder above, the library's.
  const fs::path above = f.startup.parent_path() / "Important.LNK", beside = f.library.parent_path() / "A.LNK";
  Touch(above);
  Touch(beside);
  Touch(f.startup / "A.LNK");
  setup::RunLnkClean(u"/I STARTUP x 300 301 302 303 310 0 1 2 65535");
  std::error_code ec;
  if (!fs::exists(above, ec) || !fs::exists(beside, ec)) __builtin_trap();
  return 0;
}
