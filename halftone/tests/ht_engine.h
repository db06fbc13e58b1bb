#pragma once
// The engine's side of the callback table, as a test plays it: a band of
// input rows handed out one by one, an output raster per row laid out for
// the dyes (each dye's bit planes, and a taller dye's second row's after
// its first row's), and every row handed back kept.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "halftone/dotscrn.h"
#include "halftone/ht_world.h"

namespace ht_test {

class Engine {
 public:
  // Dirty fields of the raster's planes before the library writes them.
  static constexpr uint16_t kUntouched = 0xFFFF;

  // Input rows `width` pixels wide of the given format: chunky rows hold
  // their three planes one after the other, 32-bit rows four bytes a
  // pixel, indexed rows one.
  Engine(uint16_t format, uint16_t width) : format_(format), width_(width) {}

  uint16_t width() const { return width_; }
  size_t PixelBytes() const { return format_ == kHTInputRGB32 ? 4 : 1; }
  // A blank band of n rows.
  void Rows(size_t n) { rows_.assign(n, std::vector<uint8_t>(RowBytes(), format_ == kHTInputChunky ? 255 : 0)); }
  std::vector<uint8_t>& Row(size_t y) { return rows_[y]; }
  // Chunky pixel (x, y) of colour r, g, b.
  void Chunky(size_t y, size_t x, uint8_t r, uint8_t g, uint8_t b) {
    rows_[y][x] = r, rows_[y][width_ + x] = g, rows_[y][2 * width_ + x] = b;
  }
  void ChunkyRect(size_t y0, size_t y1, size_t x0, size_t x1, uint8_t r, uint8_t g, uint8_t b) {
    for (size_t y = y0; y < y1; ++y)
      for (size_t x = x0; x < x1; ++x) Chunky(y, x, r, g, b);
  }
  void Restart() { next_ = 0; }

  // The output raster's dyes and vertical resolution, and the bytes of a
  // plane row of each dye.
  void Raster(std::vector<THTDye> dyes, uint16_t res_y, std::vector<uint16_t> bytes) {
    dyes_ = std::move(dyes);
    res_y_ = res_y;
    plane_bytes_.clear();
    for (size_t i = 0; i < dyes_.size(); ++i) {
      const THTDye& d = dyes_[i];
      const int bits = d.levels > 2 ? (d.levels == 8 ? 3 : 2) : 1;
      for (int n = 0; n < bits * (d.resY > res_y ? 2 : 1); ++n) plane_bytes_.push_back(bytes[i]);
    }
  }

  HTCBTABLE Table() const {
    HTCBTABLE t{};
    t.SendRasterMayYield = &MayYield;
    t.GetInputRasterChunkyRow = &GetChunky;
    t.GetInputRaster32 = &Get32;
    t.GetInputRasterIndex8 = &GetIndex8;
    t.GetCVRaster = &GetRaster;
    t.SendCVRaster = &SendRaster;
    t.GetIndexColor = &IndexColor;
    return t;
  }

  // What the test lets the engine answer.
  std::map<size_t, int32_t> input_answers;   // by input row
  std::map<size_t, int32_t> raster_answers;  // GetCVRaster, by output row
  std::map<size_t, int32_t> send_answers;    // SendCVRaster, by output row
  bool yield = false;
  bool one_buffer = false;     // every row handed out in the same buffer
  uint32_t colours[256] = {};  // GetIndexColor
  // Called inside SendCVRaster, for tests that look at the world then.
  std::function<void()> on_send;

  // What the library did.
  struct Sent {
    std::vector<std::vector<uint8_t>> planes;
    std::vector<THTPlane> records;
    bool Dot(size_t plane, size_t x) const { return planes[plane][x / 8] & (0x80 >> (x % 8)); }
    size_t Dots(size_t plane) const {
      size_t n = 0;
      for (uint8_t b : planes[plane]) n += size_t(__builtin_popcount(b));
      return n;
    }
    bool Untouched() const {
      for (const THTPlane& p : records)
        if (p.dirtyStart != kUntouched || p.dirtyCount != kUntouched) return false;
      return true;
    }
  };
  std::vector<Sent> sent;
  size_t inputs = 0, rasters = 0, yields = 0, index_colours = 0;
  bool wrong_raster = false;  // a raster handed back that was not the one lent

 private:
  size_t RowBytes() const { return format_ == kHTInputChunky ? 3u * width_ : PixelBytes() * width_; }
  static Engine* Of(void* context) { return static_cast<Engine*>(context); }

  // Hands out row `next_`, or answers what the test set for it.
  int32_t Input(THTPlane* planes, int count) {
    const size_t y = next_++;
    ++inputs;
    if (auto a = input_answers.find(y); a != input_answers.end()) return a->second;
    if (y >= rows_.size()) return -1;
    uint8_t* row = rows_[y].data();
    if (one_buffer) row = (buffer_ = rows_[y]).data();
    for (int q = 0; q < count; ++q)
      planes[q] = THTPlane{row + size_t(q) * width_, width_, 0, width_, uint32_t(count == 3 ? 1 : PixelBytes())};
    return 0;
  }
  static int32_t GetChunky(THTChunky* row, void* c) {
    return Of(c)->format_ == kHTInputChunky ? Of(c)->Input(row->plane, 3) : -9;
  }
  static int32_t Get32(THTRGB32* row, void* c) {
    return Of(c)->format_ == kHTInputRGB32 ? Of(c)->Input(&row->plane, 1) : -9;
  }
  static int32_t GetIndex8(THTIndex8* row, void* c) {
    return Of(c)->format_ == kHTInputIndex8 ? Of(c)->Input(&row->plane, 1) : -9;
  }

  static int32_t GetRaster(THTRaster** raster, void* c) {
    Engine* e = Of(c);
    const size_t row = e->rasters++;
    if (auto a = e->raster_answers.find(row); a != e->raster_answers.end()) return a->second;
    e->rows_out_.assign(e->plane_bytes_.size(), {});
    e->planes_.assign(e->plane_bytes_.size(), THTPlane{});
    for (size_t n = 0; n < e->plane_bytes_.size(); ++n) {
      e->rows_out_[n].assign(e->plane_bytes_[n], 0);
      e->planes_[n] = THTPlane{e->rows_out_[n].data(), e->plane_bytes_[n], kUntouched, kUntouched, 1};
    }
    e->raster_ = THTRaster{
        e->dyes_.data(), e->planes_.data(), uint16_t(e->planes_.size()), uint16_t(e->dyes_.size()), 0, e->res_y_};
    *raster = &e->raster_;
    return 0;
  }
  static int32_t SendRaster(THTRaster* raster, void* c) {
    Engine* e = Of(c);
    if (raster != &e->raster_) e->wrong_raster = true;
    if (e->on_send) e->on_send();
    e->sent.push_back(Sent{e->rows_out_, e->planes_});
    const size_t row = e->sent.size() - 1;
    if (auto a = e->send_answers.find(row); a != e->send_answers.end()) return a->second;
    return 0;
  }
  static int32_t MayYield(void* c) {
    ++Of(c)->yields;
    return Of(c)->yield ? 1 : 0;
  }
  static uint32_t IndexColor(uint32_t index, void* c) {
    ++Of(c)->index_colours;
    return index < 256 ? Of(c)->colours[index] : 0;
  }

  uint16_t format_;
  uint16_t width_;
  std::vector<std::vector<uint8_t>> rows_;
  std::vector<uint8_t> buffer_;
  size_t next_ = 0;
  std::vector<THTDye> dyes_;
  uint16_t res_y_ = 300;
  std::vector<uint16_t> plane_bytes_;
  std::vector<std::vector<uint8_t>> rows_out_;
  std::vector<THTPlane> planes_;
  THTRaster raster_{};
};

}  // namespace ht_test
