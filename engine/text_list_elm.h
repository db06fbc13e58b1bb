#pragma once
#include <cstdint>

// One text element that the driver hands to the printer as device text:
// where it starts on the page, its size values, its point value and the
// values the back end places it by, in their order.
struct TEXTLISTELM {
  int32_t x, y;
  int32_t size[2];
  int32_t point;
  int32_t rest[11];
};
