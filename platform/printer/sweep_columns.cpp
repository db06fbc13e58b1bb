/*
 * Converts nozzle column data between plain bytes and the run-length code, in both directions. The
 * decoder takes one code at a time and checks it against both buffers before writing, so at a
 * fault its counters stand at the code that failed. The encoder splits a column into runs and
 * literals by looking up to two bytes ahead, then cuts each stretch into pieces that one code can
 * hold.
 */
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
    // made never passes out_size, so this subtraction cannot wrap.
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

namespace {

// Appends pieces of at most `most` bytes: the longest first.
template <typename Piece>
void Pieces(size_t length, size_t most, Piece piece) {
  // Strictly greater, so that an exact multiple leaves no empty last piece, whose count of 0 would
  // be read as a full one: 256 zeros give two pieces of 128.
  for (; length > most; length -= most) piece(most);
  piece(length);
}

}  // namespace

std::vector<uint8_t> CanonicalColumn(const uint8_t* column, size_t size) {
  std::vector<uint8_t> code;
  CanonicalColumn(column, size, &code);
  return code;
}

void CanonicalColumn(const uint8_t* column, size_t size, std::vector<uint8_t>* out) {
  std::vector<uint8_t>& code = *out;
  code.clear();
  size_t i = 0;
  while (i < size) {
    const uint8_t b = column[i];
    if (b == 0 || i + 1 == size || column[i + 1] == b) {
      size_t j = i + 1;
      while (j < size && column[j] == b) ++j;
      if (b == 0) {
        Pieces(j - i, 128, [&](size_t n) { code.push_back(static_cast<uint8_t>(n == 128 ? 0 : n)); });
      } else {
        Pieces(j - i, 64, [&](size_t n) {
          code.push_back(static_cast<uint8_t>(0x80 | (n == 64 ? 0 : n)));
          code.push_back(b);
        });
      }
      i = j;
      continue;
    }
    size_t j = i + 1;
    for (; j < size; ++j) {
      // A lone zero or an equal pair stays in the literal: 5 7 7 0 9 0 0 becomes C5 05 07 07 00
      // 09, then 02 for the two zeros.
      const bool two_zeros = column[j] == 0 && j + 1 < size && column[j + 1] == 0;
      const bool three_equal =
          column[j] != 0 && j + 2 < size && column[j + 1] == column[j] && column[j + 2] == column[j];
      if (two_zeros || three_equal) break;
    }
    size_t at = i;
    Pieces(j - i, 64, [&](size_t n) {
      code.push_back(static_cast<uint8_t>(0xC0 | (n == 64 ? 0 : n)));
      code.insert(code.end(), column + at, column + at + n);
      at += n;
    });
    i = j;
  }
}

}  // namespace printer
