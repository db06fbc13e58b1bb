#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/printer/export.h"

namespace printer {

// The sweep data that follows a print-sweep command: its columns one after
// another, each run-length coded on its own. A code byte is
//   0x00-0x7F  that many zero bytes (0x00 stands for 128),
//   0x80-0xBF  the next byte repeated (code & 0x3F) times (0x80: 64),
//   0xC0-0xFF  (code & 0x3F) bytes copied as they are (0xC0: 64).

enum class ColumnFault {
  None,
  Truncated,  // the data ends inside a column or a code
  Overrun,    // a code gives more bytes than the column has left
};

struct ColumnDecode {
  ColumnFault fault = ColumnFault::None;
  size_t used = 0;  // coded bytes taken (up to the fault)
  size_t made = 0;  // column bytes written (up to the fault)
};

// Decodes one column of `out_size` bytes from the front of [in, in + size).
// Never reads or writes outside the given ranges.
PRINTER_API ColumnDecode DecodeColumn(const uint8_t* in, size_t size, uint8_t* out, size_t out_size);

// The one coding of a column that the printer accepts. From each byte on: a
// zero, the last byte, or a byte that the next one repeats starts a run of
// all the equal bytes that follow (zeros as counts of at most 128, others
// as pairs of at most 64); any other byte starts a literal that ends before
// two equal zeros or three equal other bytes, or at the column's end (in
// pieces of at most 64). The longest pieces come first.
PRINTER_API std::vector<uint8_t> CanonicalColumn(const uint8_t* column, size_t size);
// The same into `code`, whose room is kept from call to call.
PRINTER_API void CanonicalColumn(const uint8_t* column, size_t size, std::vector<uint8_t>* code);

}  // namespace printer
