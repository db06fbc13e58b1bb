#pragma once
// A reader of band lists written from the render-list format alone (it
// shares nothing with the recorder it checks): one opcode a line, the
// opcode number in decimal, then its operands in stream order. Raster
// operations, ids and colours are written in hex (0xF0), everything else in
// decimal; the groups of a run are written in parentheses:
//   64 10 20
//   25 0xF0 0x1234
//   50 2 (5 10 20) (6 10 20)
// A stream that ends inside an operand ends with the line "truncated", an
// unknown opcode with "invalid <n>"; reading stops there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rptest {

std::string Disassemble(const uint8_t* body, size_t size);
inline std::string Disassemble(const std::vector<uint8_t>& body) { return Disassemble(body.data(), body.size()); }

// The body of a band block (kinds 4 and 9), after checking that its header
// agrees with its length: "bad header" otherwise.
std::string DisassembleBandBlock(const std::vector<uint8_t>& block);

}  // namespace rptest
