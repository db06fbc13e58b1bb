#pragma once
#include <cstdint>
#include <vector>

// Resource types of the command back end.
constexpr uint32_t kResPrinterData = 276;    // a stream of frames sent unchanged
constexpr uint32_t kResAlignGlyphs = 277;    // the alignment pages' glyph tables
constexpr uint32_t kGlyphDigits = 123;       // ten digits, 36 rows of 2 x 7 bytes
constexpr uint32_t kGlyphSymbols = 124;      // eleven symbols, 36 rows of 2 x 9 bytes

// The bytes of a resource from the resource file of the printer-resource
// module named by module_file, else from RESPACK's. Modules are looked up by
// name in the printer-driver directory and read as data only: a name from
// outside never loads code. 0, or -8 when neither module has it.
int32_t LoadBackEndResource(const char16_t* module_file, uint32_t type, uint32_t id, std::vector<uint8_t>* out);
