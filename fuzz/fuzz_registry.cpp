// A registry hive is a text file that anyone with the root can edit: any
// bytes in it are read as keys and values, and a change written back
// reads again as written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"

namespace {

const std::string& HiveFile() {
  static const fuzz::ScratchRoot root("fuzz-registry-");
  static const std::string file = (win::RegistryDir() / "HKEY_LOCAL_MACHINE.reg").string();
  return file;
}

// Every key and value under `path`, a few levels deep.
void Walk(const std::u16string& path, int depth) {
  for (const std::u16string& name : win::Registry::ValueNames(u"HKEY_LOCAL_MACHINE", path))
    (void)win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", path, name);
  if (depth == 0) return;
  for (const std::u16string& key : win::Registry::SubKeys(u"HKEY_LOCAL_MACHINE", path))
    Walk(path.empty() ? key : path + u"\\" + key, depth - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput(HiveFile(), data, size);
  Walk(u"", 3);
  const std::u16string key = u"SOFTWARE\\Brevant\\Fuzz";
  if (!win::Ok(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", key, u"Answer", win::RegValue::Number(42))))
    return 0;
  const auto back = win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", key, u"Answer");
  if (!back || back->type != win::RegType::Dword || back->number != 42) __builtin_trap();
  Walk(u"", 3);
  return 0;
}
