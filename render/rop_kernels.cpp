#include "render/rop_kernels.h"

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

template <uint8_t C>
void RowKernel(uint8_t* d, const uint8_t* s, const uint8_t* p, uint16_t count, uint16_t left, uint16_t row_length) {
  if constexpr (C == 0x00 || C == 0xFF) {
    // Neither operand matters: the run is written whole.
    std::memset(d, C, count);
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
