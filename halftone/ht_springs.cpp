// Dot-spacing error diffusion ("Springs"). Error diffusion whose threshold
// follows the distance to the nearest dot already placed: in highlights
// the threshold rises where a dot is nearer than the spacing the tone
// wants and falls where it is farther, so dots push each other apart. Each
// ink keeps a distance row beside its error row; the scan runs left to
// right on every row, error in sixteenths.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "halftone/ht_kernels.h"
#include "halftone/ht_scan.h"

namespace dotscrn {

namespace {

// Threshold of pixels too light to add their value: only carried error
// ever reaches it.
constexpr int kOutOfReach = 400;

// Distances of the noise-threshold kernels, in eighths of a pixel: a dot's
// column holds 0, nothing grows past 128, and a fresh region reads 9
// pixels.
constexpr int kPixel = 8;
constexpr int kFarthest = 128;
constexpr int kFresh = 72;

// The matrix-guided kernels count whole pixels: a dot's column holds 1,
// nothing grows past 9 (the fresh value), and a dot lowers the distances
// to its left over at most 18 pixels.
constexpr int kMatrixFarthest = 9;
constexpr int kMatrixReach = 18;

// Error weights in sixteenths: to the next pixel, and below-left, below
// and below-right. Constants of the scan, so that the weighting is a few
// shifts and adds.
struct FloydSteinberg {
  static constexpr int kNext = 7, kBelowLeft = 3, kBelow = 5, kBelowRight = 1;
};
struct PairWeights {
  static constexpr int kNext = 8, kBelowLeft = 2, kBelow = 4, kBelowRight = 2;
};

// The error of one row through the error row. Entry x holds what the row
// above left for column x until the scan has passed x, and then what this
// row leaves for it; the shares that would fall past either end of the row
// are dropped.
template <class W>
class ErrorFlow {
 public:
  explicit ErrorFlow(int16_t* row) : row_(row) {}
  // The error that reaches column x, in whole units.
  int In(int x) const { return (row_[x] + carry_) >> 4; }
  // Column x was left with error e.
  void Out(int x, int e) {
    if (x > 0) row_[x - 1] = static_cast<int16_t>(left_ + W::kBelowLeft * e);
    left_ = here_ + W::kBelow * e;
    here_ = W::kBelowRight * e;
    carry_ = W::kNext * e;
  }
  // Columns [x, x + n) are passed over: their entries and the running
  // error start again from 0.
  void Skip(int x, int n) {
    if (x > 0) row_[x - 1] = static_cast<int16_t>(left_);
    std::memset(row_ + x, 0, sizeof(int16_t) * size_t(n));
    left_ = here_ = carry_ = 0;
  }
  // After the last column (cols of them).
  void Finish(int cols) {
    if (cols > 0) row_[cols - 1] = static_cast<int16_t>(left_);
  }

 private:
  int16_t* row_;
  int left_ = 0;   // shares for the column before the current one
  int here_ = 0;   // shares for the current column
  int carry_ = 0;  // sixteenths on to the next pixel
};

// The 16-bit tables that follow the noise in the same resource: G and S
// for the noise-threshold kernels, A and B with C for the matrix-guided
// ones.
class Tables {
 public:
  explicit Tables(const int16_t* t) : t_(t) {}
  int Noise(unsigned k) const { return Entry16(t_, k); }
  int Second(unsigned v) const { return Entry16(t_, 256 + v); }
  int Third(unsigned v) const { return Entry16(t_, 512 + v); }

 private:
  const int16_t* t_;
};

// The threshold's spacing term for S entry s (gain in the high byte,
// target distance in the low byte) at distance d: positive where the
// nearest dot is nearer than the target.
inline int Spacing(int s, int d) {
  const int gain = (s >> 8) & 0xFF, target = s & 0xFF;
  return static_cast<int16_t>(gain * (target - d)) >> 3;
}

// Sixteen contone bytes without ink.
inline bool White16(const uint8_t* p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return (a | b) == 0;
}

// The output row of a one-bit pass.
uint8_t* OneBitOut(const THTDitherContext* c) { return c->secondPass ? c->out1 : c->out0; }

const uint8_t* MatrixOf(const THTDitherContext* c) {
  return c->secondPass && c->matrixRow2 ? c->matrixRow2 : c->matrixRow;
}

bool Ready(const THTDitherContext* c) { return c->width > 0 && c->input && c->errorRow && c->fedRow && c->noise; }

// ---- the noise-threshold kernels ----

// One row over `cols` error and distance columns: the running distance d
// and the bookkeeping every pixel does.
template <class W>
class FedRow {
 public:
  FedRow(const THTDitherContext* c, int cols)
      : flow(c->errorRow), tables(c->noise), fed_(c->fedRow), cols_(cols), d_(c->fedRow[0]) {}

  int d() const { return d_; }
  void set_d(int d) { d_ = d; }

  // A dot in the column.
  void Dot(int col) { fed_[col] = 0, d_ = kPixel; }
  // No dot: the column keeps the running distance, which then grows by a
  // pixel, or becomes a pixel past what the row above holds in the next
  // column when that is nearer than the grown distance.
  void Space(int col) {
    const int here = std::min(d_, kFarthest);
    fed_[col] = static_cast<uint8_t>(here);
    d_ = Grown(col, here);
  }
  void Either(int col, bool dot) {
    // Both ways at once: the choice is a coin toss no branch predicts.
    const int here = std::min(d_, kFarthest);
    fed_[col] = static_cast<uint8_t>(dot ? 0 : here);
    d_ = dot ? kPixel : Grown(col, here);
  }
  // A dot of the lowest step closes in more on a dot above it or next to it.
  void LowDot(int col) {
    const bool above = fed_[col] == 0;
    fed_[col] = 0;
    d_ = (above ? 6 : kPixel) - (Next(col) == 0 ? 4 : 0);
  }

  // A white stretch of n columns from col: no error, a fresh distance.
  void Skip(int col, int n) {
    flow.Skip(col, n);
    std::memset(fed_ + col, kFresh, size_t(n));
    d_ = std::min(fed_[col + n] + kPixel, kFresh);
  }

  // After the row: each entry the distance to the nearest dot on either
  // side.
  void Finish() {
    flow.Finish(cols_);
    for (int x = cols_ - 2; x >= 0; --x) fed_[x] = static_cast<uint8_t>(std::min<int>(fed_[x], fed_[x + 1] + kPixel));
  }

  ErrorFlow<W> flow;
  Tables tables;

 private:
  int Next(int col) const { return col + 1 < cols_ ? fed_[col + 1] : kFarthest; }
  // The running distance after a column without a dot that kept `here`.
  int Grown(int col, int here) const {
    const int grown = here + kPixel, next = Next(col);
    return next < grown ? next + kPixel : grown;
  }

  uint8_t* fed_;
  int cols_;
  int d_;
};

// Two levels: a dot where the value reaches the noise threshold plus the
// spacing term. A paired dye also keeps away from its partner's dots in
// light tones, and darker than mid grey takes a threshold that grows with
// the tone.
template <bool kPaired>
class OneBit {
  using Row = FedRow<std::conditional_t<kPaired, PairWeights, FloydSteinberg>>;

 public:
  OneBit(const THTDitherContext* c, int cols)
      : row_(c, cols),
        partner_in_(kPaired ? c->partnerInput : nullptr),
        partner_fed_(kPaired ? c->partnerFedRow : nullptr) {}

  Row& row() { return row_; }

  // Pixel x of value v at error and distance column col; true for a dot.
  bool operator()(int x, int col, int v, int t) {
    const int carried = row_.flow.In(col);
    int threshold = kOutOfReach, value = carried;
    if (v > 2) {
      if (kPaired && v < 48 && partner_in_ && partner_fed_) {
        const int pv = partner_in_[x], near = partner_fed_[col];
        if ((pv < v || pv <= row_.tables.Second(unsigned(v))) && near < row_.d())
          row_.set_d(std::min(near + kPixel, kFarthest));
      }
      threshold = kPaired && v > 128 ? (t * v) >> 6 : t + Spacing(row_.tables.Third(unsigned(v)), row_.d());
      value = v + carried;
    }
    const bool dot = value >= threshold;
    row_.Either(col, dot);
    row_.flow.Out(col, dot ? value - 255 : value);
    return dot;
  }

 private:
  Row row_;
  const uint8_t* partner_in_;
  const uint8_t* partner_fed_;
};

template <bool kPaired>
void Fed1Square(const THTDitherContext* c, uint8_t* out) {
  const int width = c->width;
  const uint8_t* in = c->input;
  OneBit<kPaired> pixel(c, width);
  auto& row = pixel.row();
  int k = c->noiseOffset & 0xFF;
  for (int x0 = 0; x0 < width; x0 += 8, k += 8) {
    if (k > 248) k = 0;
    if (width - x0 > 16 && White16(in + x0)) {
      row.Skip(x0, 8);
      continue;
    }
    const int n = std::min(8, width - x0);
    unsigned bits = 0;
    for (int j = 0; j < n; ++j)
      bits |= unsigned(pixel(x0 + j, x0 + j, in[x0 + j], row.tables.Noise(unsigned(k + j)))) << (7 - j);
    if (bits) out[x0 / 8] |= static_cast<uint8_t>(bits);
  }
  row.Finish();
}

// Two dots across per column: the even pixels are diffused at half the
// resolution across (four columns and four noise values per group of
// eight), the odd ones meet the threshold matrix.
template <bool kPaired>
void Fed1Wide(const THTDitherContext* c, uint8_t* out) {
  const int width = c->width, cols = (width + 1) / 2;
  const uint8_t* in = c->input;
  const uint8_t* matrix = MatrixOf(c);
  const unsigned mask = c->columnMask, first = (c->start + c->phase) & mask;
  OneBit<kPaired> pixel(c, cols);
  auto& row = pixel.row();
  int k = c->noiseOffset & 0xFF;
  for (int x0 = 0, g = 0; x0 < width; x0 += 8, ++g, k += 4) {
    if (k > 248) k = 0;
    if (width - x0 > 16 && White16(in + x0)) {
      row.Skip(x0 / 2, 4);
      continue;
    }
    unsigned bits = 0;
    for (int i = 0; i < 4 && x0 + 2 * i < width; ++i) {
      const int x = x0 + 2 * i;
      bits |= unsigned(pixel(x, x / 2, in[x], row.tables.Noise(unsigned(k + i)))) << (7 - 2 * i);
      if (x + 1 < width && matrix && in[x + 1] >= matrix[(first + 4 * unsigned(g) + unsigned(i)) & mask])
        bits |= 1u << (6 - 2 * i);
    }
    if (bits) out[x0 / 8] |= static_cast<uint8_t>(bits);
  }
  row.Finish();
}

// More levels: tones above the lowest step print everywhere, choosing
// between the two levels that bracket them; the lowest step is diffused
// with the spacing rule, reading the S table at kSpread times the value.
template <int kLevels>
struct Steps;
template <>
struct Steps<3> {
  static constexpr int kLow = 128, kSpread = 2, kShift = 0;
};
template <>
struct Steps<4> {
  static constexpr int kLow = 85, kSpread = 3, kShift = 0;
};
template <>
struct Steps<8> {
  static constexpr int kLow = 36, kSpread = 7, kShift = 2;  // thresholds in quarters
};

// A pixel above the lowest step: its level and error from the value (its
// tone plus the carried error) and threshold t.
template <int kLevels>
int Upper(int v, int carried, int t, int& e) {
  if constexpr (kLevels == 3) {  // levels at 128 and 255
    const int value = v + carried;
    const bool up = value - 128 >= t;
    e = value - (up ? 255 : 128);
    return 1 + up;
  } else if constexpr (kLevels == 4) {  // steps of 85
    const int value = v + carried, level = v >= 170 ? 2 : 1;
    const bool up = value - 85 * level >= t;
    e = value - (up && level == 2 ? 255 : 85 * (level + up));
    return level + up;
  } else {  // steps of 36; the ninth level prints as the eighth
    const int value = carried + v % 36;
    const bool up = value >= t;
    e = value - (up ? 36 : 0);
    return std::min(v / 36 + up, 7);
  }
}

template <int kLevels>
void FedNSquare(const THTDitherContext* c, const Planes& out) {
  using S = Steps<kLevels>;
  const int width = c->width;
  const uint8_t* in = c->input;
  FedRow<FloydSteinberg> row(c, width);
  int k = c->noiseOffset & 0xFF;
  GroupBits<BitPlanes(kLevels)> bits;
  for (int x0 = 0; x0 < width; x0 += 8, k += 8) {
    if (k > 248) k = 0;
    if (width - x0 > 16 && White16(in + x0)) {
      row.Skip(x0, 8);
      continue;
    }
    const int n = std::min(8, width - x0);
    for (int j = 0; j < n; ++j) {
      const int x = x0 + j, v = in[x];
      const int t = row.tables.Noise(unsigned(k + j)) >> S::kShift;
      const int carried = row.flow.In(x);
      int level, e;
      if (v >= S::kLow) {
        level = Upper<kLevels>(v, carried, t, e);
        row.Dot(x);
      } else {
        int threshold = kOutOfReach, value = carried;
        if (v >= 2) {
          threshold = t + Spacing(row.tables.Third(unsigned(S::kSpread * v) & 0xFF), row.d());
          value = v + carried;
        }
        if (value >= threshold) {
          level = 1, e = value - (kLevels == 3 ? 127 : S::kLow);
          row.LowDot(x);
        } else {
          level = 0, e = value;
          row.Space(x);
        }
      }
      row.flow.Out(x, e);
      bits.Set(level, 7 - j);
    }
    out.Or(x0 / 8, bits);
  }
  row.Finish();
}

// ---- the matrix-guided kernels ----

// One row of the matrix-guided diffusion over `cols` columns.
class MatrixRow {
 public:
  MatrixRow(const THTDitherContext* c, int cols)
      : flow_(c->errorRow), tables_(c->noise), fed_(c->fedRow), cols_(cols), min_(c->minLevel) {}

  // Value v at column col against matrix threshold m; true for a dot.
  bool operator()(int col, int v, int m) {
    const int carried = flow_.In(col);
    int threshold = 200, value = carried;
    if (v >= min_) {
      const int bc = tables_.Third(unsigned(v)), b = (bc >> 8) & 0xFF, low = bc & 0xFF;
      threshold = b * (kMatrixFarthest - d_) - (v >= m && d_ >= low ? tables_.Second(unsigned(v)) : 0);
      value = v + carried;
    }
    const bool dot = value >= threshold;
    if (dot) {
      Dot(col);
    } else {
      fed_[col] = static_cast<uint8_t>(d_);
      d_ = std::min({d_ + 1, kMatrixFarthest, Next(col) + 1});
    }
    flow_.Out(col, dot ? value - 255 : value);
    return dot;
  }
  // A dot placed otherwise (the upper plane of more levels).
  void Dot(int col) {
    fed_[col] = 1, d_ = 2;
    // The columns to the left learn how far this dot is.
    for (int j = 1; j <= std::min(col, kMatrixReach) && fed_[col - j] > j; ++j) fed_[col - j] = static_cast<uint8_t>(j);
  }
  void Carry(int col) { flow_.Out(col, flow_.In(col)); }
  void Skip(int col, int n) {
    flow_.Skip(col, n);
    std::memset(fed_ + col, kMatrixFarthest, size_t(n));
    d_ = std::min(fed_[col + n] + 1, kMatrixFarthest);
  }
  void Finish() { flow_.Finish(cols_); }

 private:
  int Next(int col) const { return col + 1 < cols_ ? fed_[col + 1] : kMatrixFarthest; }

  ErrorFlow<FloydSteinberg> flow_;
  Tables tables_;
  uint8_t* fed_;
  int cols_;
  int min_;
  int d_ = 2;
};

}  // namespace

void SpringsFed1(THTDitherContext* c, void*) {
  uint8_t* out = OneBitOut(c);
  if (!out || !Ready(c)) return;
  if (c->square)
    c->paired ? Fed1Square<true>(c, out) : Fed1Square<false>(c, out);
  else
    c->paired ? Fed1Wide<true>(c, out) : Fed1Wide<false>(c, out);
}

void SpringsFedN(THTDitherContext* c, void*) {
  if (!c->square || !Ready(c)) return;
  const Planes out = LevelPlanes(c, BitPlanes(c->levels));
  if (!out.Has(BitPlanes(c->levels))) return;
  switch (c->levels) {
    case 3:
      FedNSquare<3>(c, out);
      break;
    case 4:
      FedNSquare<4>(c, out);
      break;
    case 8:
      FedNSquare<8>(c, out);
      break;
    default:
      break;
  }
}

void Springs1(THTDitherContext* c, void*) {
  uint8_t* out = OneBitOut(c);
  const uint8_t* matrix = MatrixOf(c);
  if (!out || !matrix || !Ready(c)) return;
  const int width = c->width;
  const uint8_t* in = c->input;
  const unsigned mask = c->columnMask;
  if (c->square) {
    MatrixRow row(c, width);
    for (int x0 = 0; x0 < width; x0 += 8) {
      if (width - x0 > 16 && White16(in + x0)) {
        row.Skip(x0, 8);
        continue;
      }
      unsigned bits = 0;
      for (int x = x0; x < std::min(x0 + 8, width); ++x)
        bits |= unsigned(row(x, in[x], matrix[(c->start + c->phase + unsigned(x)) & mask])) << (7 - (x & 7));
      if (bits) out[x0 / 8] |= static_cast<uint8_t>(bits);
    }
    row.Finish();
    return;
  }
  // Two dots across per matrix column: the odd pixel meets the matrix, the
  // even one (raised by 1) is diffused at half the resolution.
  MatrixRow row(c, (width + 1) / 2);
  for (int x0 = 0; x0 < width; x0 += 8) {
    if (width - x0 > 16 && White16(in + x0)) {
      row.Skip(x0 / 2, 4);
      continue;
    }
    unsigned bits = 0;
    for (int x = x0; x < std::min(x0 + 8, width); x += 2) {
      const int m = matrix[(c->start / 2u + c->phase + unsigned(x) / 2) & mask];
      const int v = in[x] == 255 ? 255 : in[x] + 1;
      bits |= unsigned(row(x / 2, v, m)) << (7 - (x & 7));
      if (x + 1 < width && in[x + 1] + 1 >= m) bits |= 1u << (6 - (x & 7));
    }
    if (bits) out[x0 / 8] |= static_cast<uint8_t>(bits);
  }
  row.Finish();
}

void SpringsN(THTDitherContext* c, void*) {
  const uint8_t* matrix = MatrixOf(c);
  const uint8_t* upper = c->levelTable[0];
  const uint8_t* lower = c->levelTable[1];
  const Planes out = LevelPlanes(c, 2);
  if (!c->square || (c->levels != 3 && c->levels != 4) || !upper || !lower || !matrix || !out.Has(2) || !Ready(c))
    return;
  const int width = c->width;
  const uint8_t* in = c->input;
  MatrixRow row(c, width);
  GroupBits<2> bits;
  for (int x0 = 0; x0 < width; x0 += 8) {
    if (width - x0 > 16 && White16(in + x0)) {
      row.Skip(x0, 8);
      continue;
    }
    for (int x = x0; x < std::min(x0 + 8, width); ++x) {
      const int m = matrix[(c->start + c->phase + unsigned(x)) & c->columnMask];
      if (upper[in[x]] >= m) {
        bits.Set(2, 7 - (x & 7));
        row.Dot(x);
        row.Carry(x);
      } else {
        bits.Set(row(x, lower[in[x]], m) ? 1 : 0, 7 - (x & 7));
      }
    }
    out.Or(x0 / 8, bits);
  }
  row.Finish();
}

}  // namespace dotscrn
