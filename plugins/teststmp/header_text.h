#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct DeviceContext;

namespace teststmp {

// The product named at the end of the settings (item 31).
inline constexpr char16_t kProductName[] = u"Brevant Printer Driver";

// The application's name as the header shows it: the document name walked
// byte by byte with the system's ANSI next-character step. A name whose
// bytes read as 16-bit text up to its length is kept whole; one that meets
// a 16-bit zero first is cut to the characters walked over, or shown as
// "Asian AppName" when that leaves nothing.
std::u16string ApplicationName(const char16_t* name, size_t capacity);

// The line of job settings of the header, mode 1 (compact codes) or 2
// (codes with labels). Items 32 to 34 (synthesis, system and computer name,
// profiler counters) only with `systemItems`. The context must hold page
// data.
std::u16string HeaderText(const DeviceContext& dc, uint16_t mode, bool systemItems);

}  // namespace teststmp
