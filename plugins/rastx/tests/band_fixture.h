#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/dev_cont.h"
#include "platform/win/global_memory.h"
#include "plugins/rastx/rastx.h"

// A header of the caller's bits.
inline DEVBITMAP Header(uint8_t* bits, uint16_t width, uint16_t height, uint16_t widthBytes, uint8_t planes,
                        uint8_t bitsPixel) {
  DEVBITMAP h{};
  h.width = width;
  h.height = height;
  h.widthBytes = widthBytes;
  h.planes = planes;
  h.bitsPixel = bitsPixel;
  h.bits = bits;
  h.planeSize = uint32_t(widthBytes) * height;
  return h;
}

// A pattern bitmap as a style-3 brush brings it: its header in a global
// block, which the caller frees.
inline win::HGlobal GlobalHeader(const DEVBITMAP& h) {
  const win::HGlobal handle = win::GlobalAlloc(win::kGhnd, sizeof(DEVBITMAP));
  *static_cast<DEVBITMAP*>(win::GlobalLock(handle)) = h;
  win::GlobalUnlock(handle);
  return handle;
}

// A job context with a colour band of three 8-bit planes, as the renderer
// finds it while a band is played.
class BandTest : public ::testing::Test {
 protected:
  void MakeBand(uint16_t width, uint16_t height, uint8_t fill = 0) {
    band_.reset();
    int32_t st = -1;
    band_ = std::make_unique<BITMAP_OBJ>(&pool_, &dc_, width, height, 3, 8, 0, &st, fill, 1);
    ASSERT_EQ(st, 0);
    dc_.sizeMark = kDCStoredSize;
    dc_.bandPool = &pool_;
    dc_.colourBand = band_.get();
  }
  void SetUp() override { MakeBand(12, 4, 100); }
  void TearDown() override {
    band_.reset();
    EXPECT_EQ(pool_.InUse(), 0) << "memory of the band pool left behind";
  }

  DEVBITMAP* header() { return band_->header; }
  uint8_t& At(int plane, int row, int column) {
    return header()->bits[(size_t(row) * 3 + size_t(plane)) * header()->widthBytes + size_t(column)];
  }
  void Set(int row, int column, uint32_t colour) {
    for (int k = 0; k < 3; ++k) At(k, row, column) = uint8_t(colour >> (8 * k));
  }
  uint32_t Get(int row, int column) {
    return uint32_t(At(0, row, column)) | uint32_t(At(1, row, column)) << 8 | uint32_t(At(2, row, column)) << 16;
  }
  std::vector<uint8_t> Bits() {
    return std::vector<uint8_t>(header()->bits, header()->bits + header()->planeSize * 3);
  }

  CSMemCollection pool_;
  DeviceContext dc_;
  std::unique_ptr<BITMAP_OBJ> band_;
};
