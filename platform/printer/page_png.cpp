#include "platform/printer/page_png.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/png/png_writer.h"

namespace printer {

namespace {

using pngio::PngWriter;

// Each dot of a byte as a byte of its own, 0 or 1, the leftmost dot first
// in memory.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned j = 0; j < 8; ++j)
      if ((v >> (7 - j)) & 1) t[v] |= uint64_t{1} << (8 * j);
  return t;
}();

bool Fail(PngWriter& png, std::string* error) {
  if (error != nullptr) *error = png.error();
  return false;
}

// Ink is counted in 48ths of a drop on a dot: a drop on each dot of its
// cell is 48, so that the share of its ink a footprint dot takes (a cell
// of 4 dots over a footprint of 12: 16) is whole.
constexpr uint32_t kDrop = 48;
// Past three drops a dot is as dark as three make it.
constexpr uint32_t kFull = 3 * kDrop;

// Per dot of a row, 0-3: how many of up to three planes hold it (one or
// more drops, two or more, three or more). The counts stay 0 outside the
// dots the last row reached, so that a row costs what its dots span, not
// the page's width.
class DotCounts {
 public:
  explicit DotCounts(size_t width) : width_(width), stride_((width + 7) / 8), counts_(8 * stride_, 0) {}

  // Counts row y of the planes (a null plane holds nothing). Returns the
  // dots [first, last) outside which every count is 0.
  std::pair<size_t, size_t> Count(const InkPlane* const planes[3], int32_t y) {
    std::fill(counts_.begin() + static_cast<std::ptrdiff_t>(8 * first_),
              counts_.begin() + static_cast<std::ptrdiff_t>(8 * last_), uint8_t{0});
    first_ = stride_, last_ = 0;  // in bytes
    for (size_t k = 0; k < 3; ++k) {
      const InkPlane* plane = planes[k];
      if (plane == nullptr || y < 0 || y >= plane->height || static_cast<size_t>(y) >= plane->rows.size()) continue;
      const PlaneRow& row = plane->rows[static_cast<size_t>(y)];
      const size_t n = std::min(row.size(), stride_);
      for (size_t b = 0; b < n;) {
        // Rows are mostly paper: eight blank bytes are passed at once.
        if (uint64_t word; b + 8 <= n && (std::memcpy(&word, &row[b], 8), word == 0)) {
          b += 8;
          continue;
        }
        for (const size_t end = std::min(n, b + 8); b < end; ++b) {
          if (row[b] == 0) continue;
          first_ = std::min(first_, b), last_ = std::max(last_, b + 1);
          uint64_t have;
          std::memcpy(&have, &counts_[8 * b], 8);
          have += kSpread[row[b]];
          std::memcpy(&counts_[8 * b], &have, 8);
        }
      }
    }
    if (first_ >= last_) {
      first_ = last_ = 0;
      return {0, 0};
    }
    return {8 * first_, std::min(width_, 8 * last_)};
  }

  const uint8_t* data() const { return counts_.data(); }

 private:
  size_t width_;
  size_t stride_;
  std::vector<uint8_t> counts_;
  size_t first_ = 0, last_ = 0;  // the bytes the last row set
};

// out[x] += in[x] for n dots, up to 255 when the sums could pass it. The
// pointers are apart, and the loop takes its bound by value, so that it
// runs on whole vectors of bytes; sums that cannot pass 255 are added eight
// at a time as one word, which no carry crosses.
void AddBytes(uint8_t* __restrict out, const uint8_t* __restrict in, size_t n, bool saturate) {
  size_t x = 0;
  if (!saturate)
    for (; x + 8 <= n; x += 8) {
      uint64_t a, b;
      std::memcpy(&a, out + x, 8);
      std::memcpy(&b, in + x, 8);
      a += b;
      std::memcpy(out + x, &a, 8);
    }
  if (saturate)
    for (; x < n; ++x) out[x] = static_cast<uint8_t>(std::min(out[x] + in[x], 255));
  else
    for (; x < n; ++x) out[x] = static_cast<uint8_t>(out[x] + in[x]);
}

// The light that each amount of an ink (48ths of a drop, up to full)
// leaves, 0-255.
using Kept = std::array<uint8_t, kFull + 1>;
Kept KeptLight(const DropModel& model, size_t ink) {
  Kept kept{};
  for (uint32_t q = 0; q <= kFull; ++q)
    kept[q] = static_cast<uint8_t>((1 - model.InkOf(ink, static_cast<double>(q) / kDrop)) * 255 + 0.5);
  return kept;
}

// The drops of one cell size of one colour, row after row: per dot, how
// many of their footprints cover it. Rows are asked for top to bottom;
// each row of drop origins is read once, into the sums of its origins over
// each footprint row's reach.
class DropInk {
 public:
  DropInk(const DropOrigins& origins, size_t width) : origins_(origins), width_(width), counts_(width) {
    rows_ = Footprint(origins.dot, origins.pitch, kColourDropAcross);
    size_t covered = 0;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const FootprintRow& r : rows_) {
      covered += static_cast<size_t>(r.to - r.from + 1);
      pad_ = std::max<size_t>(pad_, static_cast<size_t>(std::max(std::abs(r.from), std::abs(r.to))) + 1);
      top = std::min(top, r.dy);
      bottom = std::max(bottom, r.dy);
      const auto reach = std::make_pair(r.from, r.to);
      auto at = std::find(reaches_.begin(), reaches_.end(), reach);
      if (at == reaches_.end()) at = reaches_.insert(at, reach);
      row_reach_.push_back(static_cast<size_t>(at - reaches_.begin()));
    }
    // A drop's ink is a drop on each dot of its cell, spread over its
    // footprint.
    share_ = static_cast<uint32_t>((kDrop * static_cast<size_t>(origins.dot * origins.pitch) + covered / 2) / covered);
    // A dot's count is at most three drops on each origin whose footprint
    // covers it: below 256, plain byte sums cannot wrap.
    saturate_ = 3 * covered > 255;
    slots_.resize(static_cast<size_t>(bottom - top + 1));
    for (Slot& s : slots_) s.sums.assign(reaches_.size(), std::vector<uint8_t>(width, 0));
    padded_.assign(width + 2 * pad_, 0);
  }

  // 48ths of a drop that one footprint lays on each dot it covers.
  uint32_t share() const { return share_; }

  // Adds the footprints covering each dot of row y to `count` (width
  // bytes), up to 255; widens [*lo, *hi) to take in the dots it added to.
  void AddRow(int32_t y, uint8_t* count, size_t* lo, size_t* hi) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Slot& slot = Origins(y - rows_[i].dy);
      if (slot.lo >= slot.hi) continue;
      AddBytes(count + slot.lo, slot.sums[row_reach_[i]].data() + slot.lo, slot.hi - slot.lo, saturate_);
      *lo = std::min(*lo, slot.lo);
      *hi = std::max(*hi, slot.hi);
    }
  }

 private:
  struct Slot {
    int64_t row = INT64_MIN;
    size_t lo = 0, hi = 0;  // the dots whose sums may be other than 0
    // Per reach: at each dot x, the drops whose origins lie from x - to to
    // x - from on this row.
    std::vector<std::vector<uint8_t>> sums;
  };

  const Slot& Origins(int32_t oy) {
    const auto height = static_cast<int64_t>(slots_.size());
    Slot& slot = slots_[static_cast<size_t>(((oy % height) + height) % height)];
    if (slot.row == oy) return slot;
    slot.row = oy;
    const InkPlane* const planes[3] = {&origins_.counts[0], &origins_.counts[1], &origins_.counts[2]};
    const auto [origin_lo, origin_hi] = counts_.Count(planes, oy);
    slot.lo = slot.hi = 0;
    if (origin_lo >= origin_hi) return slot;
    // Dot x takes origins x - to .. x - from: the origins' span widened by
    // the reaches, within the row.
    slot.lo = origin_lo > pad_ ? origin_lo - pad_ : 0;
    slot.hi = std::min(width_, origin_hi + pad_);
    // The counts with room on both sides for every reach: dot x at pad + x,
    // 0 outside the origins' span.
    uint8_t* padded = padded_.data() + pad_;
    std::fill(padded + padded_lo_, padded + padded_hi_, uint8_t{0});
    std::copy(counts_.data() + origin_lo, counts_.data() + origin_hi, padded + origin_lo);
    padded_lo_ = origin_lo, padded_hi_ = origin_hi;
    for (size_t i = 0; i < reaches_.size(); ++i) {
      uint8_t* sum = slot.sums[i].data();
      std::fill(sum + slot.lo, sum + slot.hi, 0);
      for (int32_t j = reaches_[i].first; j <= reaches_[i].second; ++j)
        AddBytes(sum + slot.lo, padded - j + slot.lo, slot.hi - slot.lo, saturate_);
    }
    return slot;
  }

  const DropOrigins& origins_;
  size_t width_;
  std::vector<FootprintRow> rows_;
  std::vector<std::pair<int32_t, int32_t>> reaches_;  // the rows' reaches, each once
  std::vector<size_t> row_reach_;                        // per row, its reach
  uint32_t share_ = kDrop;
  bool saturate_ = true;
  std::vector<Slot> slots_;
  DotCounts counts_;
  std::vector<uint8_t> padded_;
  size_t padded_lo_ = 0, padded_hi_ = 0;  // the dots of padded_ other than 0
  size_t pad_ = 1;
};

// One ink of a page, row by row: the light it leaves on each dot. A colour
// ink whose drops the page recorded lays its ink by footprint; any other
// ink (black, whose drops cover their cells) its drops on each dot. Only
// the dots that ink reaches are worked on: the rest of a row keeps the
// paper's light from row to row.
class InkRows {
 public:
  InkRows(const PrintedPage& page, size_t ink, size_t width, const Kept& kept)
      : page_(page), ink_(ink), width_(width), kept_(kept), counts_(width), light_(width, kept[0]),
        footprints_(width, 0) {
    if (ink == 0) return;
    for (const DropOrigins& origins : page.drops[ink]) drops_.emplace_back(origins, width);
    // One cell size (the rule): the light each number of footprints leaves.
    if (drops_.size() == 1)
      for (uint32_t k = 0; k < 256; ++k) by_count_[k] = kept[std::min(k * drops_[0].share(), kFull)];
    // Several cell sizes: their ink adds up.
    if (drops_.size() > 1) amount_.assign(width, 0);
  }

  // Works out row y into light() (width bytes). Returns the dots
  // [first, last) outside which the ink leaves all the light it leaves the
  // bare paper (first >= last: all of them).
  std::pair<size_t, size_t> Row(int32_t y) {
    std::fill(light_.begin() + static_cast<std::ptrdiff_t>(lo_), light_.begin() + static_cast<std::ptrdiff_t>(hi_),
              kept_[0]);
    size_t lo = width_, hi = 0;
    // Plain pointers, apart: the loops keep them in registers.
    uint8_t* __restrict light = light_.data();
    uint8_t* __restrict footprints = footprints_.data();
    const uint8_t* kept = kept_.data();
    if (drops_.empty()) {
      const InkPlane* const planes[3] = {&page_.planes[ink_], &page_.more_drops[ink_][0], &page_.more_drops[ink_][1]};
      std::tie(lo, hi) = counts_.Count(planes, y);
      const uint8_t* __restrict counts = counts_.data();
      for (size_t x = lo; x < hi; ++x) light[x] = kept[kDrop * counts[x]];
    } else if (drops_.size() == 1) {
      drops_[0].AddRow(y, footprints, &lo, &hi);
      const uint8_t* __restrict by_count = by_count_.data();
      for (size_t x = lo; x < hi; ++x) light[x] = by_count[footprints[x]];
      if (lo < hi) std::memset(footprints + lo, 0, hi - lo);
    } else {
      uint32_t* __restrict amount = amount_.data();
      for (DropInk& d : drops_) {
        size_t d_lo = width_, d_hi = 0;
        d.AddRow(y, footprints, &d_lo, &d_hi);
        for (size_t x = d_lo; x < d_hi; ++x)
          amount[x] = std::min<uint32_t>(amount[x] + footprints[x] * d.share(), kFull);
        if (d_lo < d_hi) std::memset(footprints + d_lo, 0, d_hi - d_lo);
        lo = std::min(lo, d_lo), hi = std::max(hi, d_hi);
      }
      for (size_t x = lo; x < hi; ++x) light[x] = kept[std::exchange(amount[x], 0)];
    }
    if (lo >= hi) lo = hi = 0;
    lo_ = lo, hi_ = hi;
    return {lo, hi};
  }

  const uint8_t* light() const { return light_.data(); }

 private:
  const PrintedPage& page_;
  size_t ink_;
  size_t width_;
  const Kept& kept_;
  std::vector<DropInk> drops_;
  std::array<uint8_t, 256> by_count_{};
  DotCounts counts_;
  // The last row's light: kept_[0] outside [lo_, hi_).
  std::vector<uint8_t> light_;
  size_t lo_ = 0, hi_ = 0;
  // 0 between rows.
  std::vector<uint8_t> footprints_;
  std::vector<uint32_t> amount_;
};

uint8_t Times(uint8_t a, uint8_t b) { return static_cast<uint8_t>((uint32_t{a} * b + 127) / 255); }

// The picture's size: the planes' and at least the asked one.
void PictureSize(const PrintedPage& page, const PageLook& look, int32_t* width, int32_t* height) {
  *width = std::max(look.min_width, 1), *height = std::max(look.min_height, 1);
  for (const InkPlane& p : page.planes) *width = std::max(*width, p.width), *height = std::max(*height, p.height);
}

}  // namespace

bool WritePagePng(const PrintedPage& page, const std::filesystem::path& path, const PageLook& look,
                  std::string* error) {
  // A page without a dot is still a sheet of paper.
  int32_t width = 0, height = 0;
  PictureSize(page, look, &width, &height);
  const auto w = static_cast<size_t>(width);
  PngWriter png;
  if (!png.Open(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), PngWriter::Colour::kRgb))
    return Fail(png, error);
  // The paper keeps the light no ink on it takes: cyan takes red, magenta
  // green, yellow blue; black takes all three.
  const std::array<Kept, 4> kept = {KeptLight(look.drops, 0), KeptLight(look.drops, 1), KeptLight(look.drops, 2),
                                    KeptLight(look.drops, 3)};
  std::array<InkRows, 4> inks = {InkRows(page, 0, w, kept[0]), InkRows(page, 1, w, kept[1]),
                                 InkRows(page, 2, w, kept[2]), InkRows(page, 3, w, kept[3])};
  // A dot's light from each ink's light on it.
  const auto mix = [](uint8_t black, uint8_t c, uint8_t m, uint8_t yellow, uint8_t* out) {
    out[0] = c, out[1] = m, out[2] = yellow;
    if (black != 255) out[0] = Times(black, out[0]), out[1] = Times(black, out[1]), out[2] = Times(black, out[2]);
  };
  // Where no ink reaches, the bare paper's light. The row keeps it outside
  // the dots the last row mixed, [mixed_lo, mixed_hi).
  uint8_t paper[3];
  mix(kept[0][0], kept[1][0], kept[2][0], kept[3][0], paper);
  std::vector<uint8_t> row(3 * w);
  for (size_t x = 0; x < w; ++x) std::memcpy(&row[3 * x], paper, 3);
  size_t mixed_lo = 0, mixed_hi = 0;
  for (int32_t y = 0; y < height; ++y) {
    size_t lo = w, hi = 0;
    for (InkRows& ink : inks) {
      const auto [first, last] = ink.Row(y);
      if (first < last) lo = std::min(lo, first), hi = std::max(hi, last);
    }
    if (lo >= hi) lo = hi = 0;
    // Bare paper after bare paper is the same row again.
    if (y > 0 && lo == hi && mixed_lo == mixed_hi) {
      if (!png.WriteSameRow(row.data())) return Fail(png, error);
      continue;
    }
    for (size_t x = mixed_lo; x < std::min(mixed_hi, lo); ++x) std::memcpy(&row[3 * x], paper, 3);
    for (size_t x = std::max(mixed_lo, hi); x < mixed_hi; ++x) std::memcpy(&row[3 * x], paper, 3);
    const uint8_t *k = inks[0].light(), *c = inks[1].light(), *m = inks[2].light(), *yellow = inks[3].light();
    uint8_t* __restrict out = row.data();
    for (size_t x = lo; x < hi; ++x) mix(k[x], c[x], m[x], yellow[x], out + 3 * x);
    mixed_lo = lo, mixed_hi = hi;
    if (!png.WriteRow(row.data())) return Fail(png, error);
  }
  return png.Finish() || Fail(png, error);
}

bool WriteInkPng(const PrintedPage& page, size_t ink, const std::filesystem::path& path, const PageLook& look,
                 std::string* error) {
  if (ink >= page.planes.size()) {
    if (error != nullptr) *error = "no ink " + std::to_string(ink);
    return false;
  }
  int32_t width = 0, height = 0;
  PictureSize(page, look, &width, &height);
  const auto w = static_cast<size_t>(width);
  PngWriter png;
  if (!png.Open(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), PngWriter::Colour::kGrey))
    return Fail(png, error);
  // The ink as black on white, as dark as it lies on the page.
  const Kept kept = KeptLight(look.drops, ink);
  InkRows rows(page, ink, w, kept);
  bool blank_before = false;
  for (int32_t y = 0; y < height; ++y) {
    const auto [first, last] = rows.Row(y);
    const bool blank = first >= last;
    if (!(blank && blank_before ? png.WriteSameRow(rows.light()) : png.WriteRow(rows.light())))
      return Fail(png, error);
    blank_before = blank;
  }
  return png.Finish() || Fail(png, error);
}

}  // namespace printer
