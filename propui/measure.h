#pragma once
// Lengths in 1/300 inch as the sheet shows them: inches with three
// decimals or whole millimetres; the OS code that picks the help style; the
// clamp of the numeric controls.
#include <cstdint>

enum : uint16_t { kUnitsMillimetres = 0, kUnitsInches = 1 };

// At least `out_chars` (12 suffice) characters: "8.500", "0.003", "216".
// Millimetres round up.
void FormatMeasurement(uint16_t length, char16_t* text, int out_chars, uint16_t units);
// The text up to its first blank: inches with up to three decimals (more are
// dropped), millimetres without decimals (rounding down). Text that is no
// number reads as 0; a number too large for a length reads as 0xFFFF.
uint16_t ParseMeasure(const char16_t* text, uint16_t units);

// 400 on OS family 2, 401 on 3, else 310.
uint16_t GetOSCode();
int16_t ClampShort(int16_t value, int16_t low, int16_t high);
