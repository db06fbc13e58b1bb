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
// two or more, three or more), for the first `width` dots.
void CountRow(const InkPlane* const planes[3], int32_t y, size_t width, std::vector<uint8_t>& counts,
              std::vector<uint8_t>& scratch) {
  const size_t stride = (width + 7) / 8;
  counts.assign(stride * 8, 0);
  scratch.resize(stride);
  for (size_t k = 0; k < 3; ++k) {
    if (planes[k] == nullptr || planes[k]->rows.empty()) continue;
    planes[k]->CopyRow(y, scratch.data(), stride);
    for (size_t b = 0; b < stride; ++b) {
      if (scratch[b] == 0) continue;
      uint64_t have;
      std::memcpy(&have, &counts[8 * b], 8);
      have += kSpread[scratch[b]];
      std::memcpy(&counts[8 * b], &have, 8);
    }
  }
  counts.resize(width);
}

// The ink of one colour on row after row, from where its drops landed: each
// dot takes a share of every drop whose footprint covers it. Rows are asked
// for top to bottom; each row of drop origins is read once, into the sums
// of its origins over each footprint row's reach.
class DropInk {
 public:
  DropInk(const DropOrigins& origins, size_t width) : origins_(origins), width_(width) {
    rows_ = Footprint(origins.dot, origins.pitch, kColourDropAcross);
    size_t covered = 0;
    for (const FootprintRow& r : rows_) {
      covered += static_cast<size_t>(r.to - r.from + 1);
      pad_ = std::max<size_t>(pad_, static_cast<size_t>(std::max(std::abs(r.from), std::abs(r.to))) + 1);
      top_ = std::min(top_, r.dy);
      bottom_ = std::max(bottom_, r.dy);
      const auto reach = std::make_pair(r.from, r.to);
      auto at = std::find(reaches_.begin(), reaches_.end(), reach);
      if (at == reaches_.end()) at = reaches_.insert(at, reach);
      row_reach_.push_back(static_cast<size_t>(at - reaches_.begin()));
    }
    // A drop's ink is a drop on each dot of its cell, spread over its
    // footprint.
    share_ = static_cast<uint32_t>((kDrop * origins.dot * origins.pitch + covered / 2) / covered);
    slots_.resize(static_cast<size_t>(bottom_ - top_ + 1));
    for (Slot& s : slots_) s.sums.assign(reaches_.size(), std::vector<uint8_t>(width, 0));
  }

  // Adds this ink's share on row y, in 48ths of a drop, to `ink`.
  void AddRow(int32_t y, std::vector<uint16_t>& ink) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Slot& slot = Origins(y - rows_[i].dy);
      if (!slot.inked) continue;
      const uint8_t* sum = slot.sums[row_reach_[i]].data();
      for (size_t x = 0; x < width_; ++x) ink[x] = static_cast<uint16_t>(std::min<uint32_t>(ink[x] + share_ * sum[x], kFull));
    }
  }

 private:
  struct Slot {
    int64_t row = INT64_MIN;
    bool inked = false;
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
    CountRow(planes, oy, width_, counts_, scratch_);
    slot.inked = std::any_of(counts_.begin(), counts_.end(), [](uint8_t c) { return c != 0; });
    if (!slot.inked) return slot;
    // prefix[pad + t] holds the drops of the origins before dot t; the pad
    // keeps every reach of every dot inside it.
    prefix_.assign(width_ + 2 * pad_ + 1, 0);
    for (size_t x = 0; x < width_; ++x) prefix_[pad_ + x + 1] = static_cast<uint32_t>(prefix_[pad_ + x] + counts_[x]);
    for (size_t t = pad_ + width_ + 1; t < prefix_.size(); ++t) prefix_[t] = prefix_[t - 1];
    for (size_t i = 0; i < reaches_.size(); ++i) {
      // Dot x takes origins x - to .. x - from.
      const uint32_t* hi = prefix_.data() + pad_ + 1 - reaches_[i].first;
      const uint32_t* lo = prefix_.data() + pad_ - reaches_[i].second;
      uint8_t* sum = slot.sums[i].data();
      for (size_t x = 0; x < width_; ++x) sum[x] = static_cast<uint8_t>(std::min<uint32_t>(hi[x] - lo[x], 255));
    }
    return slot;
  }

  const DropOrigins& origins_;
  size_t width_;
  std::vector<FootprintRow> rows_;
  std::vector<std::pair<int32_t, int32_t>> reaches_;  // the rows' reaches, each once
  std::vector<size_t> row_reach_;                        // per row, its reach
  int32_t top_ = INT32_MAX, bottom_ = INT32_MIN;
  uint32_t share_ = kDrop;
  std::vector<Slot> slots_;
  std::vector<uint8_t> counts_, scratch_;
  std::vector<uint32_t> prefix_;
  size_t pad_ = 1;
};

// One ink of a page, row by row: the ink on each dot in 48ths of a drop.
// A colour ink whose drops the page recorded takes them by footprint; any
// other ink (black, whose drops cover their cells) the drops on each dot.
class InkRows {
 public:
  InkRows(const PrintedPage& page, size_t ink, size_t width) : page_(page), ink_(ink), width_(width) {
    if (ink == 0) return;
    for (const DropOrigins& origins : page.drops[ink]) drops_.emplace_back(origins, width);
  }

  // Row y into `out` (width entries, at most full).
  void Row(int32_t y, std::vector<uint16_t>& out) {
    out.assign(width_, 0);
    if (drops_.empty()) {
      const InkPlane* const planes[3] = {&page_.planes[ink_], &page_.more_drops[ink_][0], &page_.more_drops[ink_][1]};
      CountRow(planes, y, width_, counts_, scratch_);
      for (size_t x = 0; x < width_; ++x) out[x] = static_cast<uint16_t>(kDrop * counts_[x]);
      return;
    }
    for (DropInk& d : drops_) d.AddRow(y, out);
  }

 private:
  const PrintedPage& page_;
  size_t ink_;
  size_t width_;
  std::vector<DropInk> drops_;
  std::vector<uint8_t> counts_, scratch_;
};

// The light that each amount of an ink (48ths of a drop, up to full)
// leaves, 0-255.
using Kept = std::array<uint8_t, kFull + 1>;
Kept KeptLight(const DropModel& model, size_t ink) {
  Kept kept{};
  for (uint32_t q = 0; q <= kFull; ++q)
    kept[q] = static_cast<uint8_t>((1 - model.InkOf(ink, static_cast<double>(q) / kDrop)) * 255 + 0.5);
  return kept;
}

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
  std::array<InkRows, 4> inks = {InkRows(page, 0, w), InkRows(page, 1, w), InkRows(page, 2, w), InkRows(page, 3, w)};
  std::array<std::vector<uint16_t>, 4> ink;
  std::vector<uint8_t> row(3 * w);
  for (int32_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < 4; ++i) inks[i].Row(y, ink[i]);
    uint8_t* out = row.data();
    for (size_t x = 0; x < w; ++x, out += 3) {
      const uint8_t black = kept[0][ink[0][x]];
      if (black == 0) {
        out[0] = out[1] = out[2] = 0;
        continue;
      }
      out[0] = kept[1][ink[1][x]], out[1] = kept[2][ink[2][x]], out[2] = kept[3][ink[3][x]];
      if (black != 255) out[0] = Times(black, out[0]), out[1] = Times(black, out[1]), out[2] = Times(black, out[2]);
    }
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
  InkRows rows(page, ink, w);
  std::vector<uint16_t> amount;
  std::vector<uint8_t> row(w);
  for (int32_t y = 0; y < height; ++y) {
    rows.Row(y, amount);
    for (size_t x = 0; x < w; ++x) row[x] = kept[amount[x]];
    if (!png.WriteRow(row.data())) return Fail(png, error);
  }
  return png.Finish() || Fail(png, error);
}

}  // namespace printer
