/*
 * Feeds a picture to the halftoning library band by band and turns the bit planes it hands back
 * into one level per dye and pixel. Run drives the library's calls in order, while an Engine
 * answers its callbacks: Input supplies component rows, Lend a cleared raster, and Take decodes
 * that raster and passes it to a sink. HalftoneRows forwards each row to its caller, whereas
 * Halftone gathers the whole result in memory. Row buffers are reused for the next row, so a sink
 * must copy what it wants to keep.
 */
#include "halftone/tools/page_halftoner.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "halftone/dotscrn.h"
#include "halftone/ht_world.h"

namespace ht_page {

namespace {

// Two levels fit in one bit plane, three or four need two, and eight need three. Any other count
// above two also gets two planes.
int BitPlanes(int levels) { return levels > 2 ? (levels == 8 ? 3 : 2) : 1; }

// One output row as it comes back: its levels per dye, the plane rows as
// handed back, the last input row handed out and the world, whose plane
// rows still hold the row's ink values.
struct RowOut {
  int y = 0;
  int input_row = -1;
  // These pointers borrow the engine's own buffers and hold this row's data only until the sink
  // returns.
  const std::vector<std::vector<uint8_t>>* levels = nullptr;
  const std::vector<std::vector<uint8_t>>* planes = nullptr;
  const THTWorld* world = nullptr;
  int32_t algorithm = 0;  // as applied
};
using RowSink = std::function<bool(const RowOut&)>;

// The engine's side of the callback table: input rows come from the caller
// band by band, each output row goes to the sink as it comes back.
class Engine {
 public:
  // Reads the first dye and divides by the input resolutions, so Run checks these before it gets
  // here. The input and the sink are kept by reference and must outlive the engine.
  Engine(int width, int height, const THTConfiguration& config, uint32_t band_rows, const RowInput& input,
         const RowSink& sink, Result* out)
      : input_(input), sink_(sink), out_(*out), width_(width), height_(height), band_rows_(int(band_rows)) {
    const THTDye& d = config.dyes[0];
    // The division is done first and in whole numbers: 600 over 300 gives 2, so 1000 input pixels
    // become 2000. The first dye's resolution sets the size for all dyes.
    out_.width = width * (d.resX / config.inputResX);
    out_.height = height * (d.resY / config.inputResY);
    out_.dyes.assign(config.dyes, config.dyes + config.dyeCount);
    // Rounded up to whole bytes: 1001 pixels take 126 bytes, the last 7 bits being padding.
    row_bytes_ = uint16_t((out_.width + 7) / 8);
    // Maps each plane to its dye, a dye's planes standing side by side. Two dyes of four levels
    // give 0, 0, 1, 1, and Take counts on this order to rebuild the levels.
    for (size_t i = 0; i < out_.dyes.size(); ++i)
      for (int b = 0; b < BitPlanes(out_.dyes[i].levels); ++b) plane_dye_.push_back(int(i));
    rows_.assign(plane_dye_.size(), std::vector<uint8_t>(row_bytes_));
    planes_.resize(plane_dye_.size());
    levels_.assign(out_.dyes.size(), std::vector<uint8_t>(size_t(out_.width)));
    // The three component planes of one band: every row keeps its own
    // bytes, as the rows of the engine's band bitmaps do.
    for (int q = 0; q < 3; ++q) band_[q].resize(size_t(width) * size_t(band_rows_));
    rgb_.resize(size_t(width) * 3);
    // The raster points into the dye and plane vectors, so neither may be resized after this.
    raster_ =
        THTRaster{out_.dyes.data(), planes_.data(), uint16_t(planes_.size()), uint16_t(out_.dyes.size()), 0, d.resY};
  }

  // The callbacks capture nothing and so convert to plain function pointers. They find their
  // engine through the context pointer that Run passes to HTHalfToneBand.
  HTCBTABLE Table() const {
    HTCBTABLE t{};
    t.SendRasterMayYield = [](void*) -> int32_t { return 0; };
    t.GetInputRasterChunkyRow = [](THTChunky* row, void* c) { return Of(c)->Input(row); };
    t.GetCVRaster = [](THTRaster** r, void* c) { return Of(c)->Lend(r); };
    t.SendCVRaster = [](THTRaster* r, void* c) { return Of(c)->Take(r); };
    return t;
  }
  void SetWorld(const THTWorld* w) { world_ = w; }
  void SetAlgorithm(int32_t a) { algorithm_ = a; }

  // Takes the input rows of the band from row `top`; false when the
  // caller's input fails.
  bool LoadBand(int top, int rows) {
    // Remembered so that Input can turn a row number of the whole picture into a place in the
    // band.
    band_top_ = top;
    for (int r = 0; r < rows; ++r) {
      if (!input_(top + r, rgb_.data())) return false;
      const uint8_t* p = rgb_.data();
      for (int x = 0; x < width_; ++x, p += 3)
        for (int q = 0; q < 3; ++q) band_[q][size_t(r) * size_t(width_) + size_t(x)] = p[q];
    }
    return true;
  }

 private:
  static Engine* Of(void* c) { return static_cast<Engine*>(c); }

  int32_t Input(THTChunky* row) {
    // Rows are counted over the whole picture, and one outside the loaded band is refused. With 32
    // rows a band and a top of 64, rows 64 to 95 can be handed out, or fewer when the picture ends
    // sooner.
    if (next_in_ >= height_ || next_in_ < band_top_ || next_in_ - band_top_ >= band_rows_) return kHTError;
    const size_t r = size_t(next_in_++ - band_top_);
    for (int q = 0; q < 3; ++q)
      row->plane[q] =
          THTPlane{band_[q].data() + r * size_t(width_), uint16_t(width_), 0, uint16_t(width_), 1};
    return kHTOk;
  }
  int32_t Lend(THTRaster** r) {
    for (size_t n = 0; n < rows_.size(); ++n) {
      // Take reads whatever bits are set, so dots left from the previous row would show up again
      // if they were not cleared. The plane entries are rebuilt as well, so that no change to them
      // carries over.
      std::fill(rows_[n].begin(), rows_[n].end(), 0);
      planes_[n] = THTPlane{rows_[n].data(), row_bytes_, 0, 0, 1};
    }
    *r = &raster_;
    return kHTOk;
  }
  // Reads the engine's own rows rather than the raster argument, since those are the rows Lend
  // gave out.
  int32_t Take(THTRaster*) {
    const int y = next_out_++;
    if (y >= out_.height) return kHTError;
    for (std::vector<uint8_t>& l : levels_) std::fill(l.begin(), l.end(), 0);
    // Counts the planes seen so far for each dye. The first plane is worth 1, the next 2 and a
    // third 4, so a dot set only in a dye's second plane has level 2.
    std::vector<int> bit(out_.dyes.size(), 0);
    for (size_t n = 0; n < rows_.size(); ++n) {
      const int dye = plane_dye_[n];
      uint8_t* levels = levels_[size_t(dye)].data();
      const uint8_t mask = uint8_t(1 << bit[size_t(dye)]);
      const uint8_t* row = rows_[n].data();
      for (int b = 0; b < row_bytes_; ++b) {
        // An empty byte adds no dots, which saves eight tests on blank paper.
        if (row[b] == 0) continue;
        for (int k = 0; k < 8; ++k) {
          const int x = b * 8 + k;
          // The leftmost pixel is the highest bit. Padding bits beyond the width are dropped, as
          // they would write past the end of the levels.
          if (x < out_.width && (row[b] & (0x80 >> k))) levels[x] |= mask;
        }
      }
      ++bit[size_t(dye)];
    }
    RowOut o;
    o.y = y;
    // Input has already moved on, so the last row handed out is one back; this is -1 if none was.
    o.input_row = next_in_ - 1;
    o.levels = &levels_;
    o.planes = &rows_;
    o.world = world_;
    o.algorithm = algorithm_;
    return sink_(o) ? kHTOk : kHTError;
  }

  const RowInput& input_;
  const RowSink& sink_;
  Result& out_;
  const THTWorld* world_ = nullptr;
  int32_t algorithm_ = 0;
  int width_, height_, band_rows_;
  int band_top_ = 0, next_in_ = 0, next_out_ = 0;
  uint16_t row_bytes_ = 0;
  std::vector<int> plane_dye_;
  std::vector<std::vector<uint8_t>> rows_;
  std::vector<THTPlane> planes_;
  std::vector<std::vector<uint8_t>> levels_;
  std::vector<uint8_t> band_[3];
  std::vector<uint8_t> rgb_;
  THTRaster raster_{};
};

// Takes the configuration by value, because it sets some fields itself and passes its address to
// the library, leaving the caller's copy unchanged.
Result Run(int width, int height, const RowInput& input, const RowSink& sink, THTConfiguration config,
           const Options& options) {
  Result out;
  config.inputFormat = kHTInputChunky;
  config.maxInputWidth = uint16_t(width);
  const uint32_t band_rows = std::max<uint32_t>(options.bandRows, 1);
  // Must come before the engine is built. On refusal the result keeps a size of 0 by 0 and no
  // dyes.
  if (!config.dyes || config.dyeCount == 0 || config.inputResX == 0 || config.inputResY == 0 || width <= 0 ||
      height <= 0) {
    out.status = kHTError;
    return out;
  }
  Engine engine(width, height, config, band_rows, input, sink, &out);
  CSMemObject memory = nullptr;
  THTWorld* world = nullptr;
  int32_t st = HTInitWorld(&memory, &world, nullptr);
  if (st != kHTOk) {
    out.status = st;
    return out;
  }
  engine.SetWorld(world);
  const HTCBTABLE table = engine.Table();
  // From here each step runs only while the status is good, so the first error is the one
  // reported.
  if (st == kHTOk) st = HTSetHTCB(world, &table, nullptr);
  if (st == kHTOk) st = HTStartJob(world, nullptr);
  if (st == kHTOk) st = HTSetConfiguration(world, &config, nullptr);
  // Read back after HTSetConfiguration, so that the result and the sink get the algorithm as the
  // library left it.
  out.algorithm = config.algorithm;
  engine.SetAlgorithm(config.algorithm);
  if (st == kHTOk) st = HTStartPage(world, nullptr);
  for (int y = 0; st == kHTOk && y < height; y += int(band_rows)) {
    // The last band may be shorter: 100 rows in bands of 32 go as 32, 32, 32 and 4.
    const int rows = int(std::min<uint32_t>(band_rows, uint32_t(height - y)));
    st = engine.LoadBand(y, rows) ? HTHalfToneBand(world, uint32_t(rows), &engine) : kHTError;
  }
  if (st == kHTOk) st = HTEndPage(world, nullptr);
  // The job is ended and the world released even after a failure, but the status of ending the job
  // counts only if nothing failed earlier.
  const int32_t ended = HTEndJob(world, nullptr);
  if (st == kHTOk) st = ended;
  HTDeinitWorld(&memory, nullptr);
  out.status = st;
  return out;
}

bool Blank(const Image& image, int y) {
  for (int x = 0; x < image.width; ++x) {
    const uint8_t* p = image.At(x, y);
    if (p[0] != 255 || p[1] != 255 || p[2] != 255) return false;
  }
  return true;
}

}  // namespace

Result HalftoneRows(int width, int height, const RowInput& input, const RowOutput& output, THTConfiguration config,
                    const Options& options) {
  const RowSink sink = [&](const RowOut& o) { return output(o.y, *o.levels, o.algorithm); };
  return Run(width, height, input, sink, config, options);
}

Result Halftone(const Image& image, THTConfiguration config, const Options& options) {
  std::vector<std::vector<uint8_t>> levels, inks;
  std::vector<uint8_t> bytes;
  const RowInput input = [&](int y, uint8_t* rgb) {
    std::memcpy(rgb, image.At(0, y), size_t(image.width) * 3);
    return true;
  };
  const RowSink sink = [&](const RowOut& o) {
    const size_t dyes = o.levels->size();
    const size_t width = o.levels->front().size();
    // Sized on the first row, when the number of dyes is known from the row itself.
    if (levels.empty()) {
      levels.resize(dyes);
      if (options.keepInks) inks.resize(dyes);
    }
    // Whole plane rows are appended, padding included, plane after plane within each output row.
    for (const std::vector<uint8_t>& plane : *o.planes) bytes.insert(bytes.end(), plane.begin(), plane.end());
    for (size_t d = 0; d < dyes; ++d) levels[d].insert(levels[d].end(), (*o.levels)[d].begin(), (*o.levels)[d].end());
    if (options.keepInks)
      for (size_t d = 0; d < dyes; ++d) {
        const size_t at = inks[d].size();
        inks[d].resize(at + width, 0);
        // The ink values of a printed row are still in the library's plane
        // rows while the row is handed back; a blank row has none.
        if (o.world && o.input_row >= 0 && !Blank(image, o.input_row))
          std::memcpy(&inks[d][at], o.world->planes[d].row, std::min<size_t>(width, o.world->planes[d].width));
      }
    return true;
  };
  Result r = Run(image.width, image.height, input, sink, config, options);
  // Rows that never came back (the library stopped) are left at level 0.
  const size_t pixels = size_t(r.width) * size_t(r.height);
  // If no row came back the vectors are still empty, so they first get one entry per dye.
  levels.resize(r.dyes.size());
  for (std::vector<uint8_t>& l : levels) l.resize(pixels, 0);
  if (options.keepInks) {
    inks.resize(r.dyes.size());
    for (std::vector<uint8_t>& l : inks) l.resize(pixels, 0);
  }
  r.levels = std::move(levels);
  r.inks = std::move(inks);
  r.bytes = std::move(bytes);
  return r;
}

// For the plane pair's colour inks, level 2 of four gives 224/255, about 0.88, where equal steps
// would give 0.67. Levels above the dye's range are held at full ink, and a dye with fewer than
// two levels gives 0.
double LevelTone(int32_t algorithm, const THTDye& d, int level) {
  static constexpr int kUnequal[4] = {0, 128, 224, 255};
  if (algorithm == kHTPlaneDependentFED && d.kind != kHTDyeKHigh && d.levels == 4 && d.resX == 600 && d.resY == 600)
    return kUnequal[std::min(level, 3)] / 255.0;
  return d.levels > 1 ? std::min(1.0, level / double(d.levels - 1)) : 0.0;
}

uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  // The product wraps at 64 bits by design. The order of the bytes matters, and an empty vector
  // returns the starting value.
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

}  // namespace ht_page
