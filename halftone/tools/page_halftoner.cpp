#include "halftone/tools/page_halftoner.h"

#include <algorithm>
#include <cstring>

#include "halftone/dotscrn.h"
#include "halftone/ht_world.h"

namespace ht_page {

namespace {

int BitPlanes(int levels) { return levels > 2 ? (levels == 8 ? 3 : 2) : 1; }

class Engine {
 public:
  Engine(const Image& image, const THTConfiguration& config, const Options& options, Result* out)
      : image_(image), out_(*out), keep_inks_(options.keepInks) {
    const THTDye& d = config.dyes[0];
    scale_x_ = d.resX / config.inputResX;
    scale_y_ = d.resY / config.inputResY;
    out_.width = image.width * scale_x_;
    out_.height = image.height * scale_y_;
    out_.dyes.assign(config.dyes, config.dyes + config.dyeCount);
    out_.levels.assign(config.dyeCount, std::vector<uint8_t>(size_t(out_.width) * out_.height, 0));
    if (keep_inks_) out_.inks.assign(config.dyeCount, std::vector<uint8_t>(size_t(out_.width) * out_.height, 0));
    row_bytes_ = uint16_t((out_.width + 7) / 8);
    for (size_t i = 0; i < out_.dyes.size(); ++i)
      for (int b = 0; b < BitPlanes(out_.dyes[i].levels); ++b) plane_dye_.push_back(int(i));
    rows_.assign(plane_dye_.size(), std::vector<uint8_t>(row_bytes_));
    planes_.resize(plane_dye_.size());
    // The three component planes of the whole picture: every row keeps its
    // own bytes, as the rows of the engine's band bitmaps do.
    for (int q = 0; q < 3; ++q) input_[q].resize(size_t(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        for (int q = 0; q < 3; ++q) input_[q][size_t(y) * image.width + x] = image.At(x, y)[q];
    raster_ =
        THTRaster{out_.dyes.data(), planes_.data(), uint16_t(planes_.size()), uint16_t(out_.dyes.size()), 0, d.resY};
  }

  HTCBTABLE Table() const {
    HTCBTABLE t{};
    t.SendRasterMayYield = [](void*) -> int32_t { return 0; };
    t.GetInputRasterChunkyRow = [](THTChunky* row, void* c) { return Of(c)->Input(row); };
    t.GetCVRaster = [](THTRaster** r, void* c) { return Of(c)->Lend(r); };
    t.SendCVRaster = [](THTRaster* r, void* c) { return Of(c)->Take(r); };
    return t;
  }
  void SetWorld(const THTWorld* w) { world_ = w; }

 private:
  static Engine* Of(void* c) { return static_cast<Engine*>(c); }

  int32_t Input(THTChunky* row) {
    if (next_in_ >= image_.height) return kHTError;
    const size_t y = size_t(next_in_++);
    for (int q = 0; q < 3; ++q)
      row->plane[q] =
          THTPlane{input_[q].data() + y * image_.width, uint16_t(image_.width), 0, uint16_t(image_.width), 1};
    return kHTOk;
  }
  int32_t Lend(THTRaster** r) {
    for (size_t n = 0; n < rows_.size(); ++n) {
      std::fill(rows_[n].begin(), rows_[n].end(), 0);
      planes_[n] = THTPlane{rows_[n].data(), row_bytes_, 0, 0, 1};
    }
    *r = &raster_;
    return kHTOk;
  }
  int32_t Take(THTRaster*) {
    const int y = next_out_++;
    if (y >= out_.height) return kHTError;
    std::vector<int> bit(out_.dyes.size(), 0);
    for (size_t n = 0; n < rows_.size(); ++n) {
      out_.bytes.insert(out_.bytes.end(), rows_[n].begin(), rows_[n].end());
      const int dye = plane_dye_[n];
      uint8_t* levels = &out_.levels[size_t(dye)][size_t(y) * out_.width];
      for (int x = 0; x < out_.width; ++x)
        if (rows_[n][size_t(x) / 8] & (0x80 >> (x % 8))) levels[x] |= uint8_t(1 << bit[size_t(dye)]);
      ++bit[size_t(dye)];
    }
    // The ink values of a printed row are still in the library's plane
    // rows while the row is handed back; a blank row has none.
    if (keep_inks_ && world_ && next_in_ > 0 && !Blank(next_in_ - 1))
      for (size_t d = 0; d < out_.dyes.size(); ++d)
        std::memcpy(&out_.inks[d][size_t(y) * out_.width], world_->planes[d].row,
                    std::min<size_t>(size_t(out_.width), world_->planes[d].width));
    return kHTOk;
  }
  bool Blank(int y) const {
    for (int x = 0; x < image_.width; ++x) {
      const uint8_t* p = image_.At(x, y);
      if (p[0] != 255 || p[1] != 255 || p[2] != 255) return false;
    }
    return true;
  }

  const Image& image_;
  Result& out_;
  bool keep_inks_;
  const THTWorld* world_ = nullptr;
  int scale_x_ = 1, scale_y_ = 1;
  int next_in_ = 0, next_out_ = 0;
  uint16_t row_bytes_ = 0;
  std::vector<int> plane_dye_;
  std::vector<std::vector<uint8_t>> rows_;
  std::vector<THTPlane> planes_;
  std::vector<uint8_t> input_[3];
  THTRaster raster_{};
};

}  // namespace

Result Halftone(const Image& image, THTConfiguration config, const Options& options) {
  Result out;
  config.inputFormat = kHTInputChunky;
  config.maxInputWidth = uint16_t(image.width);
  if (!config.dyes || config.dyeCount == 0 || config.inputResX == 0 || config.inputResY == 0) {
    out.status = kHTError;
    return out;
  }
  Engine engine(image, config, options, &out);
  CSMemObject memory = nullptr;
  THTWorld* world = nullptr;
  int32_t st = HTInitWorld(&memory, &world, nullptr);
  if (st != kHTOk) {
    out.status = st;
    return out;
  }
  engine.SetWorld(world);
  const HTCBTABLE table = engine.Table();
  if (st == kHTOk) st = HTSetHTCB(world, &table, nullptr);
  if (st == kHTOk) st = HTStartJob(world, nullptr);
  if (st == kHTOk) st = HTSetConfiguration(world, &config, nullptr);
  out.algorithm = config.algorithm;
  if (st == kHTOk) st = HTStartPage(world, nullptr);
  for (int y = 0; st == kHTOk && y < image.height; y += int(options.bandRows))
    st = HTHalfToneBand(world, std::min<uint32_t>(options.bandRows, uint32_t(image.height - y)), &engine);
  if (st == kHTOk) st = HTEndPage(world, nullptr);
  const int32_t ended = HTEndJob(world, nullptr);
  if (st == kHTOk) st = ended;
  HTDeinitWorld(&memory, nullptr);
  out.status = st;
  return out;
}

double LevelTone(int32_t algorithm, const THTDye& d, int level) {
  static constexpr int kUnequal[4] = {0, 128, 224, 255};
  if (algorithm == kHTPlaneDependentFED && d.kind != kHTDyeKHigh && d.levels == 4 && d.resX == 600 && d.resY == 600)
    return kUnequal[std::min(level, 3)] / 255.0;
  return d.levels > 1 ? std::min(1.0, level / double(d.levels - 1)) : 0.0;
}

uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

}  // namespace ht_page
