#include "render/rop_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// The code's function, bit by bit: each set bit 4P + 2S + D of the code is
// a minterm of the result. The compiler folds it per code.
template <uint8_t C>
constexpr uint8_t Apply(uint8_t d, uint8_t s, uint8_t p) {
  uint8_t r = 0;
  for (int k = 0; k < 8; ++k)
    if ((C >> k) & 1)
      r = static_cast<uint8_t>(r | (((k & 4) ? p : uint8_t(~p)) & ((k & 2) ? s : uint8_t(~s)) & ((k & 1) ? d : uint8_t(~d))));
  return r;
}

template <uint8_t C>
uint8_t ByteKernel(uint8_t d, uint8_t s, uint8_t p) {
  return Apply<C>(d, s, p);
}

// The pattern row repeated along count bytes (code 0xF0, the brush
// copied): a row of one byte value is a memset; any other row is copied
// once from the pattern and then from the bytes already written, twice as
// many each time, so a run costs a few block copies, not a loop of bytes.
void CopyPattern(uint8_t* d, const uint8_t* p, size_t count, size_t left, size_t row_length) {
  if (count == 0 || row_length == 0) return;
  if (left == 0) {
    p -= row_length;
    left = row_length;
  }
  const uint8_t* row = p - (row_length - left);
  if (std::all_of(row + 1, row + row_length, [row](uint8_t b) { return b == row[0]; })) {
    std::memset(d, row[0], count);
    return;
  }
  const size_t head = std::min(count, left);
  std::memcpy(d, p, head);
  // From here on the run starts with the row's first byte.
  uint8_t* whole = d + head;
  const size_t rest = count - head;
  size_t done = std::min(rest, row_length);
  std::memcpy(whole, row, done);
  while (done < rest) {
    const size_t n = std::min(done, rest - done);
    std::memcpy(whole + done, whole, n);
    done += n;
  }
}

// Whether the pattern row holds one byte value throughout, and that value.
bool OneValue(const uint8_t* p, size_t left, size_t row_length, uint8_t* value) {
  if (row_length == 0) return false;
  const uint8_t* row = p - (left == 0 ? row_length : row_length - left);
  *value = row[0];
  return std::all_of(row + 1, row + row_length, [row](uint8_t b) { return b == row[0]; });
}

template <uint8_t C>
void RowKernel(uint8_t* d, const uint8_t* s, const uint8_t* p, uint16_t count, uint16_t left, uint16_t row_length) {
  if constexpr (RopNeedsPattern(C) && C != 0xF0) {
    // A solid brush's row: one byte for all, without walking the row (a
    // run longer than the row pays the look once).
    uint8_t pattern;
    if (count > row_length && OneValue(p, left, row_length, &pattern)) {
      for (uint16_t i = 0; i < count; ++i) {
        uint8_t source = 0;
        if constexpr (RopNeedsSource(C)) source = s[i];
        d[i] = Apply<C>(d[i], source, pattern);
      }
      return;
    }
  }
  if constexpr (C == 0x00 || C == 0xFF) {
    // Neither operand matters: the run is written whole.
    std::memset(d, C, count);
  } else if constexpr (C == 0xF0) {
    CopyPattern(d, p, count, left, row_length);
  } else if constexpr (C == 0x55) {
    for (uint16_t i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(~d[i]);
  } else {
    for (uint16_t i = 0; i < count; ++i) {
      uint8_t pattern = 0;
      if constexpr (RopNeedsPattern(C)) {
        if (left == 0) {
          p -= row_length;
          left = row_length;
        }
        pattern = *p++;
        --left;
      }
      uint8_t source = 0;
      if constexpr (RopNeedsSource(C)) source = s[i];
      d[i] = Apply<C>(d[i], source, pattern);
    }
  }
}

template <size_t... I>
constexpr auto ByteTable(std::index_sequence<I...>) {
  return std::array<RopByteKernel, 256>{&ByteKernel<static_cast<uint8_t>(I)>...};
}
template <size_t... I>
constexpr auto RowTable(std::index_sequence<I...>) {
  return std::array<RopRowKernel, 256>{&RowKernel<static_cast<uint8_t>(I)>...};
}

}  // namespace

const std::array<RopByteKernel, 256> RopByteKernels = ByteTable(std::make_index_sequence<256>());
const std::array<RopRowKernel, 256> RopRowKernels = RowTable(std::make_index_sequence<256>());
