/*
 * Turns stored ink rows into the bytes of one sweep, a byte column at a time, and thins them with
 * pass masks where the source has any. A source in a set is a template without a reader; Bind
 * copies its settings into a new source and attaches readers for the window. Produce then reads
 * the column and ANDs it with the mask bytes for the same place on the page. Masks and the store
 * are held by plain pointer, so they have to outlive the sources.
 */
#include "engine/device/plane_source.h"

#include <algorithm>
#include <cstring>

#include "engine/device/raster_store.h"

namespace {

constexpr int32_t kGrid = 600;

// Whole grid dots per data dot: 600 gives 1 and 300 gives 2. A resolution of 0 answers 0 instead
// of dividing by it.
uint16_t DotWidthFor(uint16_t data_resolution) {
  return data_resolution != 0 ? static_cast<uint16_t>(kGrid / data_resolution) : 0;
}

// The remainder that is never negative.
int64_t Wrap(int64_t value, int64_t modulus) {
  // The % operator takes the sign of the dividend, so -1 % 24 is -1 and becomes 23 here. The
  // modulus must be above zero.
  const int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// Reads a column of the window, or zeros when it has no reader.
uint32_t ReadColumn(const RowReader* reader, const RowWindow& window, int32_t position, std::span<uint8_t> output) {
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(window.RowCount()), output.size());
  if (reader != nullptr)
    reader->Produce(position, output.first(n));
  else
    std::memset(output.data(), 0, n);
  return n;
}

}  // namespace

PlaneSourceBase::~PlaneSourceBase() = default;

PlaneSource::PlaneSource(RasterStore* store, uint8_t plane, uint16_t dot_width)
    : store_(store), plane_(plane), dot_width_(dot_width) {}

void PlaneSource::BindTo(const RowWindow& window) {
  // Set even when no reader can be had: a bound source then produces zeros, while an unbound one
  // answers 0 bytes.
  bound_ = true;
  window_ = window;
  reader_ = store_ != nullptr ? store_->CreateReader(plane_, dot_width_, window) : nullptr;
}

std::unique_ptr<PlaneSourceBase> PlaneSource::Bind(const RowWindow& window) const {
  auto bound = std::make_unique<PlaneSource>(store_, plane_, dot_width_);
  bound->BindTo(window);
  return bound;
}

uint32_t PlaneSource::Produce(int32_t position, std::span<uint8_t> output) {
  return bound_ ? ReadColumn(reader_.get(), window_, position, output) : 0;
}

uint32_t PlaneSource::GetPlanes(std::array<uint8_t, 2>& planes) const {
  planes[0] = plane_;
  return 1;
}

void MaskGeometry::Apply(const PassMask& mask, const RowWindow& window, int32_t position,
                         std::span<uint8_t> output) const {
  // The mask is walked as one circular array of this many bytes, row after row.
  const int64_t size = static_cast<int64_t>(mask.rows) * mask.bytes_per_row;
  // At 600 over 300 a data dot is 2 grid dots wide, so a byte covers 16.
  const int64_t dots_per_byte = data_resolution != 0 ? int64_t{y_resolution} / data_resolution * 8 : 0;
  const int64_t row_unit = mask_resolution != 0 ? int64_t{x_resolution} / mask_resolution : 0;
  // A mask that cannot be placed lets nothing through.
  if (size == 0 || mask.bits == nullptr || dots_per_byte == 0 || row_unit == 0) {
    std::memset(output.data(), 0, output.size());
    return;
  }
  const int64_t width = mask.bytes_per_row;
  // Rounds down for negative positions too. With 16 dots per byte, position -1 gives (-1 - 16 + 1)
  // / 16 = -1, where plain division would give 0 and use column 0 twice.
  const int64_t byte_column = position >= 0 ? position / dots_per_byte : (position - dots_per_byte + 1) / dots_per_byte;
  // Taken from the page row, not from the start of the window, so a page row meets the same row of
  // a given mask whichever window holds it.
  const int64_t first_row = Wrap(window.first / row_unit, mask.rows);
  // Mask bytes from one window row to the next, reduced below the mask size. It is 0 when the step
  // spans whole mask heights: 8 mask rows, a row unit of 2 and a step of 16.
  const int64_t stride = Wrap(width * (window.step / row_unit), size);
  int64_t at = width * first_row + Wrap(byte_column, width);
  if (stride == 0) {
    // Every row of the window meets the same mask byte.
    const uint8_t m = mask.bits[at];
    if (m != 0xFF)
      for (uint8_t& byte : output) byte &= m;
    return;
  }
  // Even and odd bytes step through the mask apart, so that neither waits
  // for the other's index.
  const int64_t stride2 = Wrap(2 * stride, size);
  // Both indexes and both strides stay below the size, so one subtraction is enough to wrap. With
  // size 6, stride 4 and start 3, the even bytes use 3, 5, 1 and the odd ones 1, 3, 5, which
  // together is 3, 1, 5, 3, 1, 5.
  int64_t odd = at + stride >= size ? at + stride - size : at + stride;
  const size_t n = output.size();
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    output[i] &= mask.bits[at];
    output[i + 1] &= mask.bits[odd];
    at += stride2;
    if (at >= size) at -= size;
    odd += stride2;
    if (odd >= size) odd -= size;
  }
  if (i < n) output[i] &= mask.bits[at];
}

MaskedPlaneSource::MaskedPlaneSource(RasterStore* store, uint8_t plane, const PassMask* mask,
                                     const MaskGeometry& geometry)
    : PlaneSource(store, plane, DotWidthFor(geometry.data_resolution)),
      mask_(mask),
      geometry_(geometry),
      coverage_(mask != nullptr ? MaskCoverage(*mask) : 0) {}

std::unique_ptr<PlaneSourceBase> MaskedPlaneSource::Bind(const RowWindow& window) const {
  // Has to build its own kind: the inherited Bind would make a plain source and lose the mask.
  auto bound = std::make_unique<MaskedPlaneSource>(store_, plane_, mask_, geometry_);
  bound->BindTo(window);
  return bound;
}

uint32_t MaskedPlaneSource::Produce(int32_t position, std::span<uint8_t> output) {
  const uint32_t n = PlaneSource::Produce(position, output);
  // A missing mask is replaced by one of size 0, for which Apply clears the bytes, so nothing
  // prints.
  static const PassMask kNoMask{0, 0, nullptr};
  geometry_.Apply(mask_ != nullptr ? *mask_ : kNoMask, window_, position, output.first(n));
  return n;
}

PairedPlaneSource::PairedPlaneSource(RasterStore* store, uint8_t first_plane, uint8_t second_plane,
                                     const PassMask* first_mask, const PassMask* second_mask, const PassMask* both_mask,
                                     const MaskGeometry& geometry)
    : store_(store),
      first_plane_(first_plane),
      second_plane_(second_plane),
      first_mask_(first_mask),
      second_mask_(second_mask),
      both_mask_(both_mask),
      geometry_(geometry),
      coverage_(both_mask != nullptr ? MaskCoverage(*both_mask) : 0) {}

std::unique_ptr<PlaneSourceBase> PairedPlaneSource::Bind(const RowWindow& window) const {
  auto bound = std::make_unique<PairedPlaneSource>(store_, first_plane_, second_plane_, first_mask_, second_mask_,
                                                   both_mask_, geometry_);
  bound->bound_ = true;
  bound->window_ = window;
  const uint16_t dot_width = DotWidthFor(geometry_.data_resolution);
  if (store_ != nullptr) {
    bound->first_reader_ = store_->CreateReader(first_plane_, dot_width, window);
    bound->second_reader_ = store_->CreateReader(second_plane_, dot_width, window);
  }
  // Produce never handles more bytes than the window has rows, so these buffers need no check
  // there.
  bound->scratch1_.resize(static_cast<size_t>(window.RowCount()));
  bound->scratch2_.resize(static_cast<size_t>(window.RowCount()));
  return bound;
}

uint32_t PairedPlaneSource::Produce(int32_t position, std::span<uint8_t> output) {
  if (!bound_) return 0;
  const uint32_t n = ReadColumn(first_reader_.get(), window_, position, output);
  const std::span<uint8_t> out = output.first(n);
  const std::span<uint8_t> second(scratch1_.data(), n);
  const std::span<uint8_t> both(scratch2_.data(), n);
  ReadColumn(second_reader_.get(), window_, position, second);
  // Must come before the masks are applied. Afterwards a pixel with both bits set could have lost
  // one of them and would miss its third mask.
  for (uint32_t i = 0; i < n; ++i) both[i] = out[i] & second[i];
  static const PassMask kNoMask{0, 0, nullptr};
  geometry_.Apply(first_mask_ != nullptr ? *first_mask_ : kNoMask, window_, position, out);
  geometry_.Apply(second_mask_ != nullptr ? *second_mask_ : kNoMask, window_, position, second);
  geometry_.Apply(both_mask_ != nullptr ? *both_mask_ : kNoMask, window_, position, both);
  // With first bits 1100 and second bits 0110, both is 0100. Masks 1000, 0010 and 0100 then leave
  // 1000, 0010 and 0100, which join to 1110.
  for (uint32_t i = 0; i < n; ++i) out[i] |= second[i] | both[i];
  return n;
}

uint32_t PairedPlaneSource::GetPlanes(std::array<uint8_t, 2>& planes) const {
  planes[0] = first_plane_;
  planes[1] = second_plane_;
  return 2;
}
