// The simulated printer's decoder of sweep data, on any bytes: the first
// two bytes set the column size (1 to 512, the nozzles of a pen's column),
// the rest is decoded column after column.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/printer/sweep_columns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t column = 1 + (size_t{data[0]} | size_t{data[1]} << 8) % 512;
  std::vector<uint8_t> out(column);
  size_t at = 2;
  while (at < size) {
    const printer::ColumnDecode d = printer::DecodeColumn(data + at, size - at, out.data(), out.size());
    // Progress within the input, a whole column unless it faulted.
    if (d.used > size - at || d.made > column) abort();
    if (d.fault == printer::ColumnFault::None && (d.made != column || d.used == 0)) abort();
    if (d.fault != printer::ColumnFault::None) break;
    at += d.used;
  }
  return 0;
}
