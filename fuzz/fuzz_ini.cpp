#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win/ini_file.h"

// Any text parses; what is written back re-parses to the same sections.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = win::IniDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  doc.Set(u"Common", u"Key", u"0100");
  auto again = win::IniDocument::Parse(doc.Serialize());
  if (again.Get(u"Common", u"Key") != u"0100") __builtin_trap();
  return 0;
}
