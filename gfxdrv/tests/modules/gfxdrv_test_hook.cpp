// The outside test library as a test installs it: it marks the page
// description with the port text it was handed.
#include <cstdint>

#include "engine/dev_cont.h"

extern "C" int32_t TransferAutotestEnvironment(DeviceContext*, const char16_t* port, PUBLICPAGEDATA* page) {
  uint32_t length = 0;
  while (port[length]) ++length;
  page->word1308 = length << 16 | port[0];
  return 0;
}
