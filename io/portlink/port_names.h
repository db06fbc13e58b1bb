#pragma once
// Port names as PORTLINK reads them.
#include <cstdint>
#include <string>
#include <string_view>

namespace portlink {

inline constexpr int kNoSharedPort = 4;
inline constexpr int kPortTypeLpt = 1, kPortTypeSerial = 2, kPortTypeOther = 4;

// 0..2 for "LPT1".."LPT3" (any case, with or without one trailing colon);
// kNoSharedPort for every other name, LPT10 and LPT4 included.
int PortIndexFromName(std::u16string_view name);
// The name without one trailing colon: "LPT1:" and "LPT1" name the same objects.
std::u16string StripColon(std::u16string_view name);
// 1 for a name starting "LPT", 2 for "COM" (any case), else 4.
int PortType(std::u16string_view name);
// The device a shared port is opened as: "\\.\CVK41" while the language
// monitor's value is there, else "\\.\LPT1".
std::u16string SharedDeviceName(std::u16string_view port, bool language_monitor);
// "\\.\NONSPOOLED_" + the name without its colon.
std::u16string NonSpooledDeviceName(std::u16string_view port);

}  // namespace portlink
