// The printer's device ID as CHANLINK reads it before it brings the MLC
// link up: "KEY:item,item;" fields of any bytes. The scan stays inside the
// text, and it finds a value only where the text holds it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io/chanlink/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::string_view id(text, size);
  const bool mlc = chanlink::DevIdListsValue(text, size, "COMMAND SET", "CMD", "MLC");
  if (mlc && id.find("MLC") == std::string_view::npos) abort();
  // An empty value is listed only where a list holds an empty item.
  const bool empty = chanlink::DevIdListsValue(text, size, "MDL", "MODEL", "");
  if (empty && id.find("MDL:") == std::string_view::npos && id.find("MODEL:") == std::string_view::npos) abort();
  return 0;
}
