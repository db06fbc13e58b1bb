#include "platform/printer/sweep_columns.h"

#include <cstring>

namespace printer {

ColumnDecode DecodeColumn(const uint8_t* in, size_t size, uint8_t* out, size_t out_size) {
  ColumnDecode r;
  while (r.made < out_size) {
    if (r.used >= size) {
      r.fault = ColumnFault::Truncated;
      return r;
    }
    const uint8_t code = in[r.used];
    const size_t count = code < 0x80 ? (code == 0 ? 128 : code) : ((code & 0x3F) == 0 ? 64 : code & 0x3F);
    if (count > out_size - r.made) {
      r.fault = ColumnFault::Overrun;
      return r;
    }
    if (code < 0x80) {  // zeros
      std::memset(out + r.made, 0, count);
      r.used += 1;
    } else if (code < 0xC0) {  // one byte repeated
      if (size - r.used < 2) {
        r.fault = ColumnFault::Truncated;
        return r;
      }
      std::memset(out + r.made, in[r.used + 1], count);
      r.used += 2;
    } else {  // bytes as they are
      if (size - r.used - 1 < count) {
        r.fault = ColumnFault::Truncated;
        return r;
      }
      std::memcpy(out + r.made, in + r.used + 1, count);
      r.used += 1 + count;
    }
    r.made += count;
  }
  return r;
}

}  // namespace printer
