// The reduction path of RBStretchDIBits: each destination pixel is made
// here from its block of source pixels, into type-3 pieces per band, from
// the bottom visible row up.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/dev_cont.h"
#include "render/band_sink.h"
#include "render/bitmap_writer.h"
#include "render/draw_state.h"
#include "render/page_recorder.h"
#include "render/pipeline_buffer.h"
#include "render/rb_stretch.h"
#include "render/scale_map.h"

namespace {

// One step along an axis: `length` source pixels from `first` (towards the
// traversal) make one value that is written `repeat` times.
struct Step {
  int32_t first, length, repeat;
};

// The steps of one axis in traversal order. S and D are the call's
// extents; `from` is the first source pixel still there at the traversal's
// edge, `avail` the source pixels left from it, `cut_s` and `cut_t` the
// source and destination pixels clipping took off at that edge, `count`
// the destination pixels to make; high: traversed from the high edge.
std::vector<Step> Steps(int32_t S, int32_t D, int32_t from, int32_t avail, int32_t cut_s, int32_t cut_t,
                        int32_t count, bool high) {
  std::vector<Step> steps;
  const int32_t dir = high ? -1 : 1;
  int32_t pos = from, left_src = avail, left_dst = count;
  if (S >= D) {
    const int32_t q = S / D, r = S % D;
    int32_t acc = static_cast<int32_t>((int64_t{cut_s} * r) % D);
    if (high) acc = D - 1 - acc;
    while (left_dst > 0 && left_src > 0) {
      int32_t block = q;
      if (acc + r >= D) {
        ++block;
        acc = acc + r - D;
      } else {
        acc += r;
      }
      block = std::min(block, left_src);
      steps.push_back({pos, block, 1});
      pos += dir * block;
      left_src -= block;
      --left_dst;
    }
  } else {
    const int32_t q = D / S, r = D % S;
    int32_t acc = static_cast<int32_t>((int64_t{cut_t} * r) % S);
    if (high) acc = S - 1 - acc;
    while (left_dst > 0 && left_src > 0) {
      int32_t repeat = q;
      if (acc + r >= S) {
        ++repeat;
        acc = acc + r - S;
      } else {
        acc += r;
      }
      repeat = std::min(repeat, left_dst);
      steps.push_back({pos, 1, repeat});
      pos += dir;
      --left_src;
      left_dst -= repeat;
    }
  }
  return steps;
}

}  // namespace

uint16_t RecordReducedDIB(StretchCall& call) {
  PageRecorder* rec = call.rec;
  const PAGESTUFFtag& pg = rec->page;
  const bool rotated = pg.rotated != 0;
  const int16_t length = static_cast<int16_t>(pg.pageLength);
  const DibInfo& dib = call.dib;

  // The destination clipped to page and clip, the source edges moved with it.
  CVRECT dest = call.dest, src = call.source;
  CVRECT vis = dest, vsrc = src;
  CVRECT page_clip = call.visible;
  if (!ClipStretchRect(&vis, &vsrc, page_clip)) return 0;
  // The turned frame: rows are DIB columns, columns memory rows.
  int32_t S_h = call.srcXE, S_v = call.srcYE, D_h = call.destXE, D_v = call.destYE;
  if (rotated) {
    auto turn_src = [&](const CVRECT& r) {
      return CVRECT{static_cast<int16_t>(dib.height - r.bottom), r.left, static_cast<int16_t>(dib.height - r.top), r.right};
    };
    src = turn_src(src), vsrc = turn_src(vsrc);
    dest = TurnRect(dest, length), vis = TurnRect(vis, length);
    std::swap(S_h, S_v);
    std::swap(D_h, D_v);
  }
  const int32_t frame_height = rotated ? dib.width : dib.height;
  auto frame_pixel = [&](const uint8_t* memory_row, int32_t frame_column, int32_t frame_row) {
    return rotated ? GetPixel(memory_row, frame_row, dib.bpp) : GetPixel(memory_row, frame_column, dib.bpp);
  };
  // Memory row that holds frame pixel (column, row).
  auto memory_row_of = [&](int32_t frame_column, int32_t frame_row) {
    return rotated ? frame_column : frame_height - 1 - frame_row;
  };

  const std::vector<Step> cols = Steps(S_h, D_h, vsrc.left, vsrc.right - vsrc.left, vsrc.left - src.left,
                                       vis.left - dest.left, vis.right - vis.left, false);
  const std::vector<Step> rows = Steps(S_v, D_v, vsrc.bottom - 1, vsrc.bottom - vsrc.top, src.bottom - vsrc.bottom,
                                       dest.bottom - vis.bottom, vis.bottom - vis.top, true);
  if (cols.empty() || rows.empty()) return 0;

  // Output depth: 24-bit becomes three 8-bit planes without a palette.
  const bool rgb = dib.bpp == 24;
  BitmapShape shape;
  shape.bitsPixel = static_cast<uint8_t>(rgb ? 8 : dib.bpp);
  shape.planes = rgb ? 3 : 1;
  shape.paletteCount = rgb ? 0 : call.paletteCount;
  shape.palette = call.palette;
  int32_t out_width = 0;
  for (const Step& c : cols) out_width += c.repeat;
  shape.width = static_cast<uint16_t>(out_width);
  const uint32_t plane_bytes = shape.RowBytes();
  const uint32_t per_object =
      std::max<uint32_t>(1, (0xFFFF - (4u * shape.paletteCount + 36)) / (shape.planes * plane_bytes));
  if (4u * shape.paletteCount + 36 + shape.planes * plane_bytes > 0xFFFF) return 0;

  // Memory rows are read through the RLE reader when the DIB is encoded.
  std::unique_ptr<RleRowReader> rle;
  const uint32_t dib_row_bytes = dib.compression ? (dib.compression == 2 ? (dib.width + 1u) / 2 : dib.width) : dib.stride;
  PipelineBuffer buffers(call.dc, dib_row_bytes * 2 + 2 * shape.planes * plane_bytes);
  if (!buffers) return 0;
  std::memset(buffers.data(), 0, dib_row_bytes * 2 + 2 * shape.planes * plane_bytes);
  if (dib.compression)
    rle = std::make_unique<RleRowReader>(dib.bits, dib.sizeImage, dib.width, dib.height, dib.compression == 2,
                                         &rec->rleRestarts);
  DibRows source(dib, rle.get(), buffers.data(), buffers.data() + dib_row_bytes);
  uint8_t* made = buffers.data() + 2 * dib_row_bytes;   // the row being made (all planes)
  const uint32_t out_row_bytes = shape.planes * plane_bytes;

  // Makes one destination row from a block of source rows.
  std::vector<uint32_t> sums;
  auto make_row = [&](const Step& rs) {
    std::memset(made, 0, out_row_bytes);
    int32_t x = 0;
    for (const Step& cs : cols) {
      uint32_t value = 0;
      if (dib.bpp == 1) {
        bool all = true;
        for (int32_t i = 0; i < rs.length && all; ++i) {
          const int32_t frame_row = rs.first - i;
          for (int32_t j = 0; j < cs.length && all; ++j) {
            const int32_t c = cs.first + j;
            all = frame_pixel(source.Row(memory_row_of(c, frame_row)), c, frame_row) != 0;
          }
        }
        value = all ? 1 : 0;
      } else if (!rgb) {
        // The block's bottom-left pixel.
        value = frame_pixel(source.Row(memory_row_of(cs.first, rs.first)), cs.first, rs.first);
      } else {
        uint32_t b = 0, g = 0, r = 0, n = 0;
        for (int32_t i = 0; i < rs.length; ++i)
          for (int32_t j = 0; j < cs.length; ++j) {
            const int32_t c = cs.first + j, frame_row = rs.first - i;
            const uint32_t p = frame_pixel(source.Row(memory_row_of(c, frame_row)), c, frame_row);
            b += p & 0xFF, g += (p >> 8) & 0xFF, r += p >> 16, ++n;
          }
        value = n ? (r / n) | (g / n) << 8 | (b / n) << 16 : 0;
      }
      for (int32_t k = 0; k < cs.repeat; ++k, ++x) {
        if (rgb) {
          made[x] = static_cast<uint8_t>(value);
          made[plane_bytes + x] = static_cast<uint8_t>(value >> 8);
          made[2 * plane_bytes + x] = static_cast<uint8_t>(value >> 16);
        } else {
          PutPixel(made, x, dib.bpp, value);
        }
      }
    }
  };

  // Destination rows from the bottom visible row up, in pieces per band.
  int32_t y = vis.bottom - 1;
  size_t step = 0;
  int32_t repeats_left = rows[0].repeat;
  make_row(rows[0]);
  int32_t used = rows[0].length;
  while (y >= vis.top) {
    const uint16_t band = rec->BandOfRow(y);
    const int32_t band_top = std::max<int32_t>(rec->FirstRowOf(band), vis.top);
    const int32_t count = std::min<int32_t>(y - band_top + 1, static_cast<int32_t>(per_object));
    shape.rows = static_cast<uint16_t>(count);
    BitmapObjectWriter writer(rec, shape);
    if (!writer.ok()) return 0;
    for (int32_t k = count - 1; k >= 0; --k) {
      if (repeats_left == 0 && step + 1 < rows.size()) {
        ++step;
        repeats_left = rows[step].repeat;
        make_row(rows[step]);
        used += rows[step].length;
      }
      // A row that repeats the one below it is the same bytes.
      for (uint32_t p = 0; p < shape.planes; ++p) std::memcpy(writer.Row(uint32_t(k), p), made + p * plane_bytes, plane_bytes);
      --repeats_left;
    }
    const int32_t object_top = y - count + 1;
    BandSink* sink = rec->GetBandSink(band);
    if (!sink || rec->HasError()) return 0;
    sink->SetColors(call.bkMode, call.text, call.back);
    sink->SetRopBrush(call.rop3, call.brush);
    sink->DrawBitmap(vis.left, static_cast<int16_t>(object_top), writer.id(), 1);
    writer.Finish();
    if (rec->HasError()) return 0;
    y = object_top - 1;
  }
  return static_cast<uint16_t>(std::min(used, 0xFFFF));
}
