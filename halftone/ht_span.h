#pragma once
// The non-white span of one input row: only that span is converted and
// dithered. Span ends are multiples of 8 pixels (except where a row's
// width cuts them), so the kernels work on whole bytes of one-bit output.
#include <cstdint>

#include "engine/common/ht_rows.h"

namespace dotscrn {

struct RowSpan {
  uint32_t start = 0;       // pixel, a multiple of 8
  uint32_t end = 0;         // pixel past the last that may carry ink
  uint32_t byteOffset = 0;  // of the start in the (first) input plane
};

enum class SpanResult { kBlank, kSpan, kBad };

// Chunky rows: the pixels where any component is below 255, scanned over
// the dirty spans of the three planes (from the smallest start, as far as
// the largest count reaches) and the pixels every plane holds; the end
// stops at the first plane's width.
SpanResult ChunkySpan(const THTChunky& row, RowSpan* span);

// 32-bit pixels: white where the colour bytes 1, 2 and 3 (the bytes the
// pixel generators read) are all 0xFF; byte 0 is not looked at.
SpanResult Rgb32Span(const THTRGB32& row, RowSpan* span);

// Indexes, white being an index whose palette entry is `white`: from the
// dirty start (rounded down to 8) a leading run of the first pixel's index
// is dropped when that index is white, and a trailing run of the last
// pixel's index likewise.
SpanResult IndexSpan(const THTIndex8& row, const uint32_t* palette, uint32_t white, RowSpan* span);

}  // namespace dotscrn
