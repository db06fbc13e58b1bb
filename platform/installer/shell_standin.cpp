// A stand-in for the libraries of the other firm's Chinese-language shell
// ("WSE32.DLL", "WSECM32.DLL"): WseGetDefaultCode answers the number in the
// runtime root's file "installer/shell-code", 0 without one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win/file_util.h"
#include "platform/win/root.h"

extern "C" __attribute__((visibility("default"))) uint16_t WseGetDefaultCode() {
  const auto text = win::ReadFile(win::RootFolder("installer") / "shell-code");
  return text ? static_cast<uint16_t>(std::strtoul(text->c_str(), nullptr, 0)) : 0;
}
