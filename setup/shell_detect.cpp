/*
 * Looks for the shell in two ways: by the code its own library reports, found through the
 * registry, and failing that by the title of an open window. Every failure on the first way ends
 * as 0 or 0xFFFF, and both lead to the window search.
 */
#include "setup/shell_detect.h"

#include <cstdint>

#include "platform/ui/window.h"
#include "platform/win/drives.h"
#include "platform/win/module.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace setup {

namespace {

namespace fs = std::filesystem;
using WseGetDefaultCodeFn = uint16_t (*)();

// The shell's default code; 0xFFFF when the shell is not installed.
uint16_t ShellCode() {
  const auto path = win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\SRS\\Richwin for NT\\CurrentVersion",
                                            u"PathName");
  if (!path || path->type != win::RegType::Sz || path->text.empty()) return 0xFFFF;
  // The shell's folder counts only on a drive of this computer.
  const fs::path folder = win::DrivePath(win::ToUtf8(path->text));
  if (folder.empty()) return 0xFFFF;
  win::Module* cm = nullptr;
  win::Module* wse = nullptr;
  uint16_t code = 0xFFFF;
  // Both libraries must load before the code is asked for; if either fails, the code stays 0xFFFF.
  if (win::Ok(win::Module::LoadFrom(folder, u"WSECM32.DLL", &cm)) &&
      win::Ok(win::Module::LoadFrom(folder, u"WSE32.DLL", &wse))) {
    auto get = reinterpret_cast<WseGetDefaultCodeFn>(wse->Symbol("WseGetDefaultCode"));
    // A library without the function counts as code 0, which is no detection either.
    code = get ? get() : 0;
  }
  win::Module::Free(wse);
  win::Module::Free(cm);
  return code;
}

}  // namespace

bool DetectFarEastShell() {
  const uint16_t code = ShellCode();
  if (code != 0 && code != 0xFFFF) return true;
  return ui::FindWindowW(nullptr, u"Chinese Star") != nullptr;
}

}  // namespace setup
