/*
 * Turns lengths in 1/300 inch into text and back with integer arithmetic, next to two small
 * helpers for the OS code and for clamping. Millimetres round up when shown and down when read, so
 * a round trip need not be exact: 2550 shows as 216, which reads as 2551.
 */
#include "propui/measure.h"

#include <algorithm>
#include <string>

#include "comsvc/cs_system.h"

void FormatMeasurement(uint16_t length, char16_t* text, int out_chars, uint16_t units) {
  if (!text || out_chars <= 0) return;
  std::string s;
  if (units == kUnitsInches) {
    // Thousandths of an inch: 1 gives 3, is padded to 0003 and shown as 0.003.
    s = std::to_string(uint32_t(length) * 1000 / 300);
    // Below one inch the whole part is "0".
    if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
    s.insert(s.size() - 3, 1, '.');
  } else {
    s = std::to_string((uint32_t(length) * 254 + 2999) / 3000);  // the smallest whole millimetre not below
  }
  int i = 0;
  for (; i < out_chars - 1 && i < int(s.size()); ++i) text[i] = char16_t(s[i]);
  text[i] = 0;
}

uint16_t ParseMeasure(const char16_t* text, uint16_t units) {
  if (!text) return 0;
  std::u16string s(text);
  if (size_t blank = s.find(u' '); blank != std::u16string::npos) s.resize(blank);
  const size_t point = s.find(u'.');
  if (units == kUnitsInches) {
    if (point == std::u16string::npos) {
      s += u"000";
    } else {
      // Exactly three decimals remain, so "8.5" becomes 8500 and then 2550; a text ending in the
      // point gets three zeros.
      std::u16string decimals = s.substr(point + 1, 3);
      decimals.resize(3, u'0');
      s = s.substr(0, point) + decimals;
    }
  } else if (point != std::u16string::npos) {
    s.resize(point);
  }
  // The leading digits, saturating: anything past a length's range stays
  // past it instead of wrapping back into it.
  constexpr uint64_t kCap = 1'000'000'000;
  uint64_t c = 0;
  for (char16_t ch : s) {
    if (ch < u'0' || ch > u'9') break;
    // Capping at each digit keeps the next multiplication far inside 64 bits.
    c = std::min<uint64_t>(c * 10 + (ch - u'0'), kCap);
  }
  const uint64_t length = units == kUnitsInches ? c * 300 / 1000 : c * 3000 / 254;
  return length > 0xFFFF ? 0xFFFF : uint16_t(length);
}

uint16_t GetOSCode() {
  switch (CSGetOSVersion()) {
    case 2: return 400;
    case 3: return 401;
    default: return 310;
  }
}

int16_t ClampShort(int16_t value, int16_t low, int16_t high) {
  return value < low ? low : value > high ? high : value;
}
