#pragma once
#include <cstddef>
#include <cstdint>

#include "monitor/vp_cap_records.h"

// The band renderer's reading of a page's 134-byte print-mode record
// (little-endian words at fixed offsets).
class PrintModeView {
 public:
  static constexpr int kDescriptors = 6;

  struct Plane {
    uint32_t kind;  // 0 the black plane, else a colour plane
    uint16_t xRes, yRes;
    uint16_t depth;  // 1, 2, 16, 32 or 128
  };

  explicit PrintModeView(PrintMode& mode) : m_(mode.bytes) {}

  uint16_t BlackXRes() const { return U16(4); }
  uint16_t BlackYRes() const { return U16(6); }
  uint16_t BlackOnlyFlag() const { return U16(8); }
  uint16_t ColourXRes() const { return U16(10); }
  uint16_t ColourYRes() const { return U16(12); }
  uint16_t ColourFormat() const { return U16(14); }  // 0 none, 1, 2, 4, 64
  // The black render depth code, the word read above as the black-only flag.
  uint16_t BlackRenderDepth() const { return U16(8); }
  uint16_t RenderListCount() const { return U16(16); }
  uint32_t HalftoneKind() const { return U32(18); }
  uint8_t Shingling() const { return m_[26]; }
  // The four words the test header shows when set (rK, dK, UCR, btS).
  uint32_t HeaderFlag(int i) const { return U32(30 + 4 * size_t(i)); }
  // The count the test header shows after the render lists.
  uint16_t HeaderCount() const { return U16(108); }
  uint32_t BlackPlaneMode() const { return U32(22); }
  void SetBlackPlaneMode(uint32_t mode) { Put32(22, mode); }
  uint32_t WhiteFill() const { return U32(42); }
  uint16_t PlaneCount() const { return U16(46); }
  Plane Descriptor(int i) const {
    const size_t at = 48 + 10 * size_t(i);
    return {U32(at), U16(at + 4), U16(at + 6), U16(at + 8)};
  }
  uint32_t Flags() const { return U32(110); }

  bool BlackOnly() const { return BlackOnlyFlag() == 1 && ColourFormat() == 0; }
  // The first descriptor's depth when it is the black plane, else 0.
  uint16_t BlackDepth() const {
    const Plane p = Descriptor(0);
    return p.kind == 0 ? p.depth : 0;
  }
  // Index of the first colour descriptor, -1 when none.
  int FirstColour() const {
    for (int i = 0; i < kDescriptors; ++i)
      if (Descriptor(i).kind != 0) return i;
    return -1;
  }
  uint16_t ColourDepth() const {
    const int i = FirstColour();
    return i < 0 ? 0 : Descriptor(i).depth;
  }

 private:
  uint16_t U16(size_t at) const { return uint16_t(m_[at] | m_[at + 1] << 8); }
  uint32_t U32(size_t at) const { return uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16; }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m_[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  uint8_t* m_;
};
