// The setup medium's "cvkins.cfg" and the file lists it names, from any
// bytes: the values read, the lists collected and copied. A list entry is
// taken only as a path inside the medium, and nothing is copied outside
// the target folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/win/root.h"
#include "setup/setup_config.h"
#include "setup/setup_state.h"

namespace {

namespace fs = std::filesystem;

bool Inside(const fs::path& p, const fs::path& folder) {
  const std::string a = p.lexically_normal().string(), b = folder.lexically_normal().string();
  return a.compare(0, b.size(), b) == 0;
}

// A medium with a common file and a language folder, as setup media hold.
const fs::path& Medium() {
  static const fuzz::ScratchRoot root("fuzz-setup-config-");
  static const fs::path medium = [] {
    const fs::path m = fs::path(root.path()) / "medium";
    fs::create_directories(m / "FRA");
    fuzz::WriteInput((m / "README.TXT").string(), reinterpret_cast<const uint8_t*>("read me"), 7);
    fuzz::WriteInput((m / "FRA" / "LANG.TXT").string(), reinterpret_cast<const uint8_t*>("langue"), 6);
    return m;
  }();
  return medium;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup::SetupState s;
  s.setupFolder = Medium() / "";
  fuzz::WriteInput((Medium() / "cvkins.cfg").string(), data, size);
  const bool configured = setup::ReadSetupConfig(s);
  (void)setup::ConfigInt(s, u"DetectShell", 0);
  for (const auto* section : {setup::kCommonSection, setup::kLanguageSection}) {
    std::vector<std::u16string> list;
    if (!setup::CollectFileList(s, section, &list)) continue;
    for (const std::u16string& entry : list) {
      if (!setup::SafeRelativePath(entry)) __builtin_trap();
      const fs::path source = setup::MediumPath(s, entry);
      if (!source.empty() && !Inside(source, Medium())) __builtin_trap();
    }
    if (configured && !Inside(s.targetFolder, win::RuntimeRoot())) __builtin_trap();
    if (configured) setup::CopyFileList(s, list);
  }
  return 0;
}
