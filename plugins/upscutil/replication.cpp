// Detecting and undoing pixel replication in 24-bit pictures.
#include <algorithm>
#include <cstring>

#include "plugins/upscutil/upscutil.h"

namespace {

constexpr int32_t kPixel = 3;

bool SamePixel(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The row k rows below the top row; rows are stored bottom-up.
const uint8_t* RowBelow(const uint8_t* top, int32_t bytesPerRow, int32_t k) {
  return top - ptrdiff_t{bytesPerRow} * k;
}

// 0 when a picture of these sizes can be walked: every count fits the
// records' 16-bit fields and a row holds its pixels.
int32_t CheckPicture(const uint8_t* top, int32_t bytesPerRow, int32_t width, int32_t height) {
  if (!top) return kRefinaBadArgument;
  if (width < 0 || height < 0 || width > UINT16_MAX || height > UINT16_MAX) return kRefinaBadSize;
  if (height > 0 && bytesPerRow < kPixel * width) return kRefinaBadSize;
  return 0;
}

// Calls run(length) for every run of equal pixels of a row, from the left;
// the run still open at the row's end only when `closeLast`.
template <class Run>
void ForEachRun(const uint8_t* row, int32_t width, bool closeLast, Run run) {
  if (width <= 0) return;
  int32_t length = 1;
  for (int32_t x = 0; x + 1 < width; ++x) {
    if (SamePixel(row + kPixel * x, row + kPixel * (x + 1))) {
      ++length;
    } else {
      run(length);
      length = 1;
    }
  }
  if (closeLast) run(length);
}

bool RowsEqual(const uint8_t* a, const uint8_t* b, int32_t width) {
  return std::memcmp(a, b, size_t(kPixel) * size_t(width)) == 0;
}

// Entries of a replication array as they are written.
class Entries {
 public:
  explicit Entries(uint16_t* array) : array_(array) {}
  void Add(int32_t value) { array_[n_++] = static_cast<uint16_t>(value); }
  uint16_t TakeBack() { return array_[--n_]; }
  int32_t size() const { return n_; }

  // A run of `left` pixels (or rows) that is no run of the base length b or
  // of b + d: entries of b, with one of b + d whenever `pattern` runs of b
  // have gone by since the last, and b + d for a remainder of exactly b + d.
  void Split(int32_t left, int32_t b, int32_t d, int32_t pattern, int32_t* k) {
    while (left > 0) {
      if (*k >= pattern && left >= 2 * b + d) {
        Add(b + d);
        *k = 0;
        left -= b + d;
      }
      if (left == b + d) {
        Add(b + d);
        *k = 0;
        left = 0;
      } else {
        const int32_t e = std::min(b, left);
        ++*k;
        Add(e);
        left -= e;
      }
    }
  }

  // A whole run: one entry when it has the base length or the other one.
  void Run(int32_t length, int32_t b, int32_t d, int32_t pattern, int32_t* k) {
    if (length == b || length == b + d) {
      Add(length);
      *k = length == b ? *k + 1 : 0;
    } else {
      Split(length, b, d, pattern, k);
    }
  }

 private:
  uint16_t* array_;
  int32_t n_ = 0;
};

// The handle's sample row when it is a row of this picture, else the top.
const uint8_t* SampleRow(const REFINAHANDLE* h, const uint8_t* top, int32_t bytesPerRow, int32_t height) {
  const auto t = reinterpret_cast<uintptr_t>(top), s = reinterpret_cast<uintptr_t>(h->sampleRow);
  if (s > t || bytesPerRow <= 0) return top;
  const uintptr_t back = t - s;
  if (back % uintptr_t(bytesPerRow) != 0 || back / uintptr_t(bytesPerRow) >= uintptr_t(height)) return top;
  return h->sampleRow;
}

}  // namespace

int32_t CheckPixelCounts(REFINAHANDLE* handle, uint16_t* horizontalCount, uint16_t* runPattern, const uint8_t* topRow,
                         int32_t bytesPerRow, int32_t width, int32_t height) {
  if (!handle || !horizontalCount || !runPattern) return kRefinaBadArgument;
  if (int32_t st = CheckPicture(topRow, bytesPerRow, width, height)) return st;

  // The row with the most changes of colour (the first of equals) is the
  // sample row; its shortest run is the count.
  handle->sampleRow = topRow;
  int32_t shortest = width, mostBreaks = 0;
  if (height > 0) {
    const int32_t samples[] = {0, height / 4, height / 2, 3 * height / 4, height - 1};
    for (int32_t s : samples) {
      const uint8_t* row = RowBelow(topRow, bytesPerRow, s);
      int32_t breaks = 0;
      ForEachRun(row, width, false, [&](int32_t length) {
        shortest = std::min(shortest, length);
        ++breaks;
      });
      if (breaks > mostBreaks) {
        mostBreaks = breaks;
        handle->sampleRow = row;
      }
    }
  }
  // Too few changes for the count to mean anything (a picture without
  // pixels included): a count no caller takes.
  int32_t count = shortest;
  if (shortest < 1 || mostBreaks <= width / shortest / shortest)
    count = std::min<int32_t>(std::max(shortest, 1) + kRefinaNoCount, UINT16_MAX);
  handle->horizontalCount = static_cast<uint16_t>(count);
  *horizontalCount = handle->horizontalCount;

  if (count >= 3 && count <= 8) {
    // How many runs of the short length come between two of the long one
    // (c and c + 1), or the other way round.
    int32_t shortSum = 0, longSum = 0, leastShort = width, leastLong = width;
    bool firstShort = true, firstLong = true;
    ForEachRun(handle->sampleRow, width, false, [&](int32_t length) {
      if (length == count) {
        shortSum += length;
        if (!firstLong) leastLong = std::min(leastLong, longSum);
        firstLong = false;
        longSum = 0;
      } else if (length == count + 1) {
        longSum += length;
        if (!firstShort) leastShort = std::min(leastShort, shortSum);
        firstShort = false;
        shortSum = 0;
      } else {
        shortSum = longSum = 0;
        firstShort = firstLong = true;
      }
    });
    int32_t pattern = leastShort / count;
    uint32_t longRuns = 0;
    if (pattern == 0) {
      pattern = leastLong / (count + 1);
      longRuns = pattern != 0 ? 1 : 0;
    }
    if (pattern == 0) pattern = 1;
    // A row that showed no long run keeps what an earlier piece found.
    if (!(leastShort == width && handle->runPattern != 0)) {
      handle->runPattern = static_cast<uint16_t>(std::min<int32_t>(pattern, UINT16_MAX));
      handle->longRuns = longRuns;
    }
  }
  *runPattern = handle->runPattern;
  return 0;
}

int32_t SetReplicationArrays(REFINAHANDLE* handle, uint16_t* newWidth, uint16_t* newHeight, uint16_t* verticalCount,
                             uint16_t* columnArray, uint16_t* rowArray, const uint8_t* topRow, int32_t bytesPerRow,
                             int32_t destY, int32_t destHeight, int32_t width, int32_t height) {
  if (!handle || !newWidth || !newHeight || !verticalCount || !columnArray || !rowArray) return kRefinaBadArgument;
  if (int32_t st = CheckPicture(topRow, bytesPerRow, width, height)) return st;
  const int32_t count = std::max<int32_t>(handle->horizontalCount, 1);
  const int32_t pattern = handle->runPattern;

  // Columns, from the sample row's runs.
  Entries columns(columnArray);
  if (height > 0) {
    int32_t b = count, d = 1;
    if (handle->longRuns) {
      b = count + 1;
      d = -1;
    }
    int32_t k = 0;
    ForEachRun(SampleRow(handle, topRow, bytesPerRow, height), width, true,
               [&](int32_t length) { columns.Run(length, b, d, pattern, &k); });
  }

  // Where this piece stands to the previous one: right below it (the run
  // left open there goes on), right above it (pieces come bottom first), or
  // apart.
  const uint16_t y = static_cast<uint16_t>(destY), h = static_cast<uint16_t>(destHeight);
  int32_t carried = handle->carriedRows;
  bool bottomFirst = false;
  int32_t previousFirst = 0;
  bool previousFirstDrawn = false;
  if (y == static_cast<uint16_t>(handle->previousY + handle->previousHeight)) {
  } else if (static_cast<uint16_t>(y + h) == handle->previousY) {
    bottomFirst = true;
    carried = 1;
    previousFirst = handle->firstRun;
    previousFirstDrawn = handle->firstRunDrawn != 0;
  } else {
    carried = 0;
  }

  // Rows: runs of equal rows from the top.
  Entries rows(rowArray);
  int32_t v = std::min(count, height);
  int32_t k = 0, m = 1, firstRun = 0;
  bool first = true, firstDrawn = false, stopped = false;
  auto firstRunEnds = [&](int32_t run) {
    if (bottomFirst && run >= v) carried = 0;
    if (carried && v + 1 >= run + carried) {
      rows.Add(run);  // the run finishes the previous piece's open run
    } else {
      rows.Add(0);
      if (run < 3) v = run;
      rows.Run(run, v, 1, pattern, &k);
      firstDrawn = true;
    }
    carried = 0;
    firstRun = run;
    first = false;
  };
  if (v >= 3) {
    for (int32_t j = 1; j < height; ++j) {
      if (RowsEqual(RowBelow(topRow, bytesPerRow, j), RowBelow(topRow, bytesPerRow, j - 1), width)) {
        ++m;
        continue;
      }
      if (first) {
        firstRunEnds(m);
      } else {
        if (m < v) v = m;
        rows.Run(m, v, 1, pattern, &k);
      }
      m = 1;
      if (v < 3) {
        stopped = true;
        break;
      }
    }
    if (stopped) {
      carried = 0;
    } else {
      // The last run may go on in the next piece: it is carried.
      if (first) {
        if (carried && v + 1 >= m + carried) {
          firstRun = m;  // the whole piece lies inside the previous piece's run
        } else {
          rows.Add(0);
          firstRun = m;
          firstDrawn = true;
        }
        first = false;
      }
      if (rows.size() > 0) {
        if (m > v + 1) {
          rows.Split(m, v, 1, pattern, &k);
          carried = rows.TakeBack();
        } else {
          carried = m;
        }
      }
      // Coming bottom first, the run open at this piece's foot is the one
      // the previous piece already gave a row to at its head.
      if (bottomFirst && previousFirstDrawn && rows.size() > 0 && previousFirst + carried <= v + 1) rows.TakeBack();
    }
  }
  if (rows.size() == 0) {
    v = 1;
    carried = 0;
  }

  handle->carriedRows = static_cast<uint16_t>(carried);
  handle->previousY = y;
  handle->previousHeight = h;
  handle->firstRun = static_cast<uint16_t>(firstRun);
  handle->firstRunDrawn = firstDrawn ? 1 : 0;
  handle->columns = static_cast<uint16_t>(columns.size());
  handle->rows = static_cast<uint16_t>(rows.size());
  handle->verticalCount = static_cast<uint16_t>(v);
  handle->sourceWidth = static_cast<uint16_t>(width);
  handle->sourceHeight = static_cast<uint16_t>(height);
  *newWidth = handle->columns;
  *newHeight = handle->rows;
  *verticalCount = handle->verticalCount;
  return 0;
}

int32_t DownSampleDIB(REFINAHANDLE* handle, const uint16_t* columnArray, const uint16_t* rowArray,
                      const uint8_t* topRow, uint8_t* outBits, int32_t sourceBytesPerRow, int32_t outBytesPerRow) {
  if (!handle || !columnArray || !rowArray || !topRow || !outBits) return kRefinaBadArgument;
  const int32_t w = handle->columns, h = handle->rows;
  if (w == 0 || h == 0) return 0;
  if (sourceBytesPerRow < kPixel * handle->sourceWidth || outBytesPerRow < kPixel * w) return kRefinaBadSize;

  // Every column and row the arrays name must lie inside the picture they
  // were made for; nothing is written otherwise.
  int64_t x = 0;
  for (int32_t j = 0; j < w; x += columnArray[j++])
    if (x >= handle->sourceWidth) return kRefinaBadSize;
  const int64_t start = handle->verticalCount == 1 ? 0 : rowArray[0];
  int64_t s = start;
  for (int32_t i = 0; i < h; s += (i + 1 < h ? rowArray[i + 1] : 0), ++i)
    if (s >= handle->sourceHeight) return kRefinaBadSize;

  s = start;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* src = RowBelow(topRow, sourceBytesPerRow, int32_t(s));
    uint8_t* out = outBits + ptrdiff_t{outBytesPerRow} * (h - 1 - i);
    int32_t column = 0;
    for (int32_t j = 0; j < w; column += columnArray[j++]) std::memcpy(out + kPixel * j, src + kPixel * column, kPixel);
    if (i + 1 < h) s += rowArray[i + 1];
  }
  return 0;
}

void AddPixelBorder(REFINAHANDLE*, int32_t height, int32_t width, const uint8_t* sourceBits, uint8_t* outBits,
                    int32_t sourceBytesPerRow, int32_t outBytesPerRow) {
  if (!sourceBits || !outBits || height <= 0 || width <= 0 || width > UINT16_MAX || height > UINT16_MAX) return;
  if (sourceBytesPerRow < kPixel * width || outBytesPerRow < kPixel * (width + 4)) return;
  const size_t rowBytes = size_t(kPixel) * size_t(width);
  auto out = [&](int32_t r) { return outBits + ptrdiff_t{outBytesPerRow} * r; };
  for (int32_t i = 0; i < height; ++i) {
    const uint8_t* src = sourceBits + ptrdiff_t{sourceBytesPerRow} * i;
    uint8_t* dst = out(i + 2);
    std::memcpy(dst, src, kPixel);
    std::memcpy(dst + kPixel, src, kPixel);
    std::memcpy(dst + 2 * kPixel, src, rowBytes);
    std::memcpy(dst + 2 * kPixel + rowBytes, src + rowBytes - kPixel, kPixel);
    std::memcpy(dst + 3 * kPixel + rowBytes, src + rowBytes - kPixel, kPixel);
  }
  const size_t outRow = rowBytes + 4 * kPixel;
  std::memcpy(out(0), out(2), outRow);
  std::memcpy(out(1), out(2), outRow);
  std::memcpy(out(height + 2), out(height + 1), outRow);
  std::memcpy(out(height + 3), out(height + 1), outRow);
}
