#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/watchtsk/lib/task_fields.h"
#include "watcher/lib/device_id_text.h"

// Any device ID gives some text; any command line gives fields no longer
// than the part that is examined.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string shown =
      DescribeDeviceId(bytes, size % 2 == 0, [](uint32_t id) { return std::u16string(1, char16_t(id)); });
  if (shown.empty()) __builtin_trap();
  std::u16string line = u"WATCHTSK ";
  for (unsigned char c : bytes) line += static_cast<char16_t>(c);
  const TaskFields f = ParseTaskFields(line);
  if (f.resource.size() + f.model.size() + f.port.size() + f.printer.size() > 256) __builtin_trap();
  return 0;
}
