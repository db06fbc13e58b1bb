#include "platform/printer/page_png.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Per dot of row y, 0-3: how many of the planes hold it (one or more drops,
// two or more, three or more), for the first `width` dots. Returns the dots
// [first, last) outside which every count is 0.
std::pair<size_t, size_t> CountRow(const InkPlane* const planes[3], int32_t y, size_t width,
                                   std::vector<uint8_t>& counts, std::vector<uint8_t>& scratch) {
  const size_t stride = (width + 7) / 8;
  counts.assign(stride * 8, 0);
  scratch.resize(stride);
  size_t first = stride, last = 0;  // in bytes
  for (size_t k = 0; k < 3; ++k) {
    if (planes[k] == nullptr || planes[k]->rows.empty()) continue;
    planes[k]->CopyRow(y, scratch.data(), stride);
    for (size_t b = 0; b < stride; ++b) {
      if (scratch[b] == 0) continue;
      first = std::min(first, b), last = std::max(last, b + 1);
      uint64_t have;
      std::memcpy(&have, &counts[8 * b], 8);
      have += kSpread[scratch[b]];
      std::memcpy(&counts[8 * b], &have, 8);
    }
  }
  counts.resize(width);
  if (first >= last) return {0, 0};
  return {8 * first, std::min(width, 8 * last)};
}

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
  DropInk(const DropOrigins& origins, size_t width) : origins_(origins), width_(width) {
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

  // Adds the footprints covering each dot of row y to `count`, up to 255;
  // widens [*lo, *hi) to take in the dots it added to.
  void AddRow(int32_t y, std::vector<uint8_t>& count, size_t* lo, size_t* hi) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Slot& slot = Origins(y - rows_[i].dy);
      if (slot.lo >= slot.hi) continue;
      AddBytes(count.data() + slot.lo, slot.sums[row_reach_[i]].data() + slot.lo, slot.hi - slot.lo, saturate_);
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
    const auto [origin_lo, origin_hi] = CountRow(planes, oy, width_, counts_, scratch_);
    slot.lo = slot.hi = 0;
    if (origin_lo >= origin_hi) return slot;
    // Dot x takes origins x - to .. x - from: the origins' span widened by
    // the reaches, within the row.
    slot.lo = origin_lo > pad_ ? origin_lo - pad_ : 0;
    slot.hi = std::min(width_, origin_hi + pad_);
    // The counts with room on both sides for every reach: dot x at pad + x.
    std::copy(counts_.begin(), counts_.end(), padded_.begin() + static_cast<std::ptrdiff_t>(pad_));
    for (size_t i = 0; i < reaches_.size(); ++i) {
      uint8_t* sum = slot.sums[i].data();
      std::fill(sum + slot.lo, sum + slot.hi, 0);
      for (int32_t j = reaches_[i].first; j <= reaches_[i].second; ++j) {
        const uint8_t* from = padded_.data() + static_cast<std::ptrdiff_t>(pad_) - j;
        AddBytes(sum + slot.lo, from + slot.lo, slot.hi - slot.lo, saturate_);
      }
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
  std::vector<uint8_t> counts_, scratch_, padded_;
  size_t pad_ = 1;
};

// One ink of a page, row by row: the light it leaves on each dot. A colour
// ink whose drops the page recorded lays its ink by footprint; any other
// ink (black, whose drops cover their cells) its drops on each dot.
class InkRows {
 public:
  InkRows(const PrintedPage& page, size_t ink, size_t width, const Kept& kept)
      : page_(page), ink_(ink), width_(width), kept_(kept) {
    if (ink == 0) return;
    for (const DropOrigins& origins : page.drops[ink]) drops_.emplace_back(origins, width);
    // One cell size (the rule): the light each number of footprints leaves.
    if (drops_.size() == 1)
      for (uint32_t k = 0; k < 256; ++k) by_count_[k] = kept[std::min(k * drops_[0].share(), kFull)];
  }

  // Row y into `out` (width bytes). Returns the dots [first, last) outside
  // which the ink leaves all the light it leaves the bare paper.
  std::pair<size_t, size_t> Row(int32_t y, std::vector<uint8_t>& out) {
    out.resize(width_);
    if (drops_.empty()) {
      const InkPlane* const planes[3] = {&page_.planes[ink_], &page_.more_drops[ink_][0], &page_.more_drops[ink_][1]};
      const auto [lo, hi] = CountRow(planes, y, width_, counts_, scratch_);
      std::fill(out.begin(), out.end(), kept_[0]);
      for (size_t x = lo; x < hi; ++x) out[x] = kept_[kDrop * counts_[x]];
      return {lo, hi};
    }
    // Dots no drop reaches keep all their light.
    size_t lo = width_, hi = 0;
    counts_.assign(width_, 0);
    if (drops_.size() == 1) {
      drops_[0].AddRow(y, counts_, &lo, &hi);
      std::fill(out.begin(), out.end(), by_count_[0]);
      for (size_t x = lo; x < hi; ++x) out[x] = by_count_[counts_[x]];
      return {lo, hi};
    }
    // Several cell sizes: their ink adds up.
    amount_.assign(width_, 0);
    for (DropInk& d : drops_) {
      size_t d_lo = width_, d_hi = 0;
      std::fill(counts_.begin(), counts_.end(), uint8_t{0});
      d.AddRow(y, counts_, &d_lo, &d_hi);
      for (size_t x = d_lo; x < d_hi; ++x)
        amount_[x] = std::min<uint32_t>(amount_[x] + counts_[x] * d.share(), kFull);
      lo = std::min(lo, d_lo), hi = std::max(hi, d_hi);
    }
    std::fill(out.begin(), out.end(), kept_[0]);
    for (size_t x = lo; x < hi; ++x) out[x] = kept_[amount_[x]];
    return {lo, hi};
  }

 private:
  const PrintedPage& page_;
  size_t ink_;
  size_t width_;
  const Kept& kept_;
  std::vector<DropInk> drops_;
  std::array<uint8_t, 256> by_count_{};
  std::vector<uint8_t> counts_, scratch_;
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
  std::array<std::vector<uint8_t>, 4> light;
  std::vector<uint8_t> row(3 * w);
  // A dot's light from each ink's light on it.
  const auto mix = [](uint8_t black, uint8_t c, uint8_t m, uint8_t yellow, uint8_t* out) {
    out[0] = c, out[1] = m, out[2] = yellow;
    if (black != 255) out[0] = Times(black, out[0]), out[1] = Times(black, out[1]), out[2] = Times(black, out[2]);
  };
  // Where no ink reaches, the bare paper's light.
  uint8_t paper[3];
  mix(kept[0][0], kept[1][0], kept[2][0], kept[3][0], paper);
  for (int32_t y = 0; y < height; ++y) {
    size_t lo = w, hi = 0;
    for (size_t i = 0; i < 4; ++i) {
      const auto [first, last] = inks[i].Row(y, light[i]);
      if (first < last) lo = std::min(lo, first), hi = std::max(hi, last);
    }
    if (lo >= hi) lo = hi = w;
    for (size_t x = 0; x < lo; ++x) std::memcpy(&row[3 * x], paper, 3);
    for (size_t x = lo; x < hi; ++x) mix(light[0][x], light[1][x], light[2][x], light[3][x], &row[3 * x]);
    for (size_t x = hi; x < w; ++x) std::memcpy(&row[3 * x], paper, 3);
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
  std::vector<uint8_t> row;
  for (int32_t y = 0; y < height; ++y) {
    rows.Row(y, row);
    if (!png.WriteRow(row.data())) return Fail(png, error);
  }
  return png.Finish() || Fail(png, error);
}

}  // namespace printer
