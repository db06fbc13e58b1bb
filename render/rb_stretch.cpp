// RBStretchDIBits: the path choice, the synthesis decision, and stretched
// pieces (type 11) cut per band from the bottom of the image up.
#include "render/rb_stretch.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/dev_cont.h"
#include "render/band_sink.h"
#include "render/bitmap_writer.h"
#include "render/draw_state.h"
#include "render/line_geometry.h"
#include "render/page_recorder.h"
#include "render/pipeline_buffer.h"
#include "render/rl_bytes.h"
#include "render/rp_bodies.h"
#include "render/scale_map.h"
#include "render/synthesis.h"

namespace {

int16_t C16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -0x8000, 0x7FFF)); }

// A replication count of 4 passes for an extent of 400, but not for an extent of 4, where it would
// span the whole image.
bool CountFits(uint16_t count, uint16_t extent) { return count >= 3 && count <= 8 && count != extent; }

// The DIB's rows turned with a rotated page: frame row r is DIB column r,
// frame column c is memory row c.
struct Frame {
  bool rotated;
  int32_t width, height;  // of the DIB in the frame
};

}  // namespace

// Maps the visible destination back to source rows and columns, works out how many rows an object
// may hold, then records pieces band by band. With mark, p0, p1, r_first and r_last count rows of
// the doubled image, while the DIB itself holds bordered rows.
uint16_t RecordStretchedDIB(StretchCall& call, bool mark) {
  PageRecorder* rec = call.rec;
  const PAGESTUFFtag& pg = rec->page;
  const bool rotated = pg.rotated != 0;
  const int16_t length = static_cast<int16_t>(pg.pageLength);
  const DibInfo& dib = call.dib;
  const Frame frame{rotated, rotated ? dib.height : dib.width, rotated ? dib.width : dib.height};

  // Every rectangle in the recording frame.
  CVRECT src = call.source, dst = call.dest, vis = call.visible;
  int32_t s_vert = rotated ? call.srcXE : call.srcYE, s_horz = rotated ? call.srcYE : call.srcXE;
  int32_t d_vert = rotated ? call.destXE : call.destYE, d_horz = rotated ? call.destYE : call.destXE;
  if (rotated) {
    // Memory rows count from the DIB's bottom, so source rows 10..30 of a DIB 100 high become
    // frame columns 70..90.
    src = CVRECT{C16(dib.height - src.bottom), src.left, C16(dib.height - src.top), src.right};
    dst = TurnRect(dst, length);
    vis = TurnRect(vis, length);
  }
  int32_t top = src.top, bottom = src.bottom;
  if (mark) {
    // Rows of the doubled image.
    top = src.top + 2;
    // Takes the border out again: a whole image of 100 rows has 104 bordered ones, giving top 2,
    // bottom 202 and an extent of 200. src itself stays in bordered rows, because the object
    // header carries it.
    bottom = 2 * src.bottom - src.top - 6;
    s_vert = 2 * s_vert - 8;
  }
  if (s_vert <= 0 || s_horz <= 0) return 0;
  const ScaleMap vmap(top, s_vert, dst.top, d_vert), hmap(src.left, s_horz, dst.left, d_horz);
  const int32_t c0 = std::max<int32_t>(hmap.SourceOf(vis.left), src.left);
  const int32_t c1 = std::min<int32_t>(hmap.LastSourceOf(vis.right - 1) + 1, src.right);
  const int32_t r_first = std::max<int32_t>(vmap.SourceOf(vis.top), top);
  const int32_t r_last = std::min<int32_t>(vmap.LastSourceOf(vis.bottom - 1), bottom - 1);
  if (c0 >= c1 || r_first > r_last) return 0;

  const uint16_t bpp = dib.bpp;
  const uint32_t width = static_cast<uint32_t>(c1 - c0);
  // Turned rows are packed from their first pixel; straight rows keep the
  // DIB's bytes from the one that holds the first pixel to the one that
  // holds the last.
  const uint32_t row_bytes = rotated ? (bpp * width + 7) / 8 : (uint32_t(c1) * bpp + 7) / 8 - uint32_t(c0) * bpp / 8;
  const uint32_t room = 0xFFFF - (4u * call.paletteCount + 88);
  // An image widened by the stretch is charged by its visible destination row, not its stored row.
  // At 24 bits without a palette, 1000 visible columns cost 3000 bytes, and 65447 bytes of room
  // give 21 rows.
  const uint32_t limit_bytes = d_horz > s_horz ? (uint32_t(vis.right - vis.left) * bpp + 7) / 8 : row_bytes;
  if (row_bytes > room || limit_bytes > room || limit_bytes == 0) return 0;  // a row too long for any piece
  uint32_t per_object = room / limit_bytes;
  bool single_rows = false;
  if (d_vert > s_vert) {
    // Turns a limit in destination rows into one in source rows: at double height 21 becomes 10. A
    // quotient of 0 means that one stretched source row already exceeds the limit.
    per_object = static_cast<uint32_t>(uint64_t{per_object} * s_vert / d_vert);
    single_rows = per_object == 0;
  }

  // RLE images decode one row at a time from the bottom.
  std::unique_ptr<RleRowReader> rle;
  const uint32_t dib_row_bytes = dib.compression ? (dib.compression == 2 ? (dib.width + 1u) / 2 : dib.width) : dib.stride;
  PipelineBuffer row_buffer(call.dc, dib_row_bytes * 2);
  if (!row_buffer) return 0;
  if (dib.compression)
    rle = std::make_unique<RleRowReader>(dib.bits, dib.sizeImage, dib.width, dib.height, dib.compression == 2,
                                         &rec->rleRestarts);
  DibRows rows(dib, rle.get(), row_buffer.data(), row_buffer.data() + dib_row_bytes);
  std::memset(row_buffer.data() + dib_row_bytes, 0, dib_row_bytes);

  BitmapShape shape;
  shape.bitsPixel = static_cast<uint8_t>(bpp);
  shape.planes = 1;
  shape.width = static_cast<uint16_t>(width);
  shape.paletteCount = call.paletteCount;
  shape.palette = call.palette;
  // Straight rows are copied from the byte that holds column c0, and the phase places the first
  // pixel in it: column 13 at 1 bit is position 5 of byte 1.
  shape.phase = rotated ? 0 : bpp == 1 ? static_cast<uint8_t>(c0 % 8) : bpp == 4 ? static_cast<uint8_t>(c0 % 2) : 0;

  // Writes one piece of source rows p0..p1 painting destination rows
  // d0..d1 - 1; false when it could not be recorded.
  auto piece = [&](int32_t p0, int32_t p1, int32_t d0, int32_t d1, uint16_t band) -> bool {
    int32_t held0 = p0, held1 = p1;
    // Doubled rows need two bordered rows of context above and below. With top 2, doubled rows
    // 42..61 come from image rows 20..29, and the piece holds bordered rows 20..33.
    if (mark) {
      // The bordered rows that produce these rows of the doubled image:
      // bordered rows a..b double into rows top + 2a .. top + 2b - 9.
      held1 = std::min<int32_t>((p1 - top) / 2 + 4, frame.height - 1);
      held0 = (p0 - top) / 2;
    }
    shape.rows = static_cast<uint16_t>(held1 - held0 + 1);
    StretchObjectWriter writer(rec, shape, row_bytes);
    if (!writer.ok()) return false;
    RPLSTRETCHOBJ* h = writer.header();
    // The header repeats the whole call's source and destination, so the scale does not depend on
    // where the image was cut; piece and clip say which part this object holds and paints.
    const int16_t source_rect[4] = {src.left, src.top, src.right, src.bottom};
    const int16_t dest_rect[4] = {dst.left, dst.top, dst.right, dst.bottom};
    const int16_t piece_rect[4] = {C16(c0), C16(held0), C16(c1), C16(held1 + 1)};
    const int16_t clip_rect[4] = {vis.left, C16(d0), vis.right, C16(d1)};
    std::memcpy(h->source, source_rect, 8);
    std::memcpy(h->dest, dest_rect, 8);
    std::memcpy(h->piece, piece_rect, 8);
    std::memcpy(h->clip, clip_rect, 8);
    h->synthesis = mark ? 1 : 0;
    const int32_t n_rows = held1 - held0 + 1;
    if (!rotated) {
      // From the piece's last row up (the order the DIB's memory holds
      // them), stored from the end of the bits backwards.
      for (int32_t k = n_rows - 1; k >= 0; --k) {
        const int32_t frame_row = held0 + k;
        // Row takes a memory row counted from the bottom, so falling k asks for rising rows, the
        // direction in which RLE rows are decoded.
        const uint8_t* in = rows.Row(frame.height - 1 - frame_row);
        std::memcpy(writer.Row(static_cast<uint32_t>(k)), in + uint32_t(c0) * bpp / 8, row_bytes);
      }
    } else {
      // A turned row is a DIB column, read across the memory rows c0..c1.
      for (int32_t m = c0; m < c1; ++m) {
        const uint8_t* in = rows.Row(m);
        for (int32_t k = 0; k < n_rows; ++k)
          PutPixel(writer.Row(static_cast<uint32_t>(k)), m - c0, bpp, GetPixel(in, held0 + k, bpp));
      }
    }
    BandSink* sink = rec->GetBandSink(band);
    if (!sink || rec->HasError()) return false;
    sink->SetColors(call.bkMode, call.text, call.back);
    sink->SetRopBrush(call.rop3, call.brush);
    sink->DrawBitmapObject(vis.left, C16(d0), writer.id());
    writer.Finish();
    return !rec->HasError();
  };

  const uint16_t first_band = rec->BandOfRow(vis.top), last_band = rec->BandOfRow(vis.bottom - 1);
  for (int32_t band = last_band; band >= first_band; --band) {
    const auto b = static_cast<uint16_t>(band);
    const int32_t band_top = std::max<int32_t>(rec->FirstRowOf(b), vis.top);
    const int32_t band_bottom = std::min<int32_t>(rec->LastRowOf(b), vis.bottom - 1);
    if (band_top > band_bottom) continue;
    if (single_rows) {
      // One source row per object, each painting one destination row.
      for (int32_t y = band_bottom; y >= band_top; --y) {
        // With mark, an object for a single doubled row still stores five bordered rows, because
        // piece adds the context.
        const int32_t r = std::clamp<int32_t>(vmap.SourceOf(y), r_first, r_last);
        if (!piece(r, r, y, y + 1, b)) return 0;
      }
      continue;
    }
    // Worked out for each band by itself, so a source row that two bands need is recorded in both.
    const int32_t need_first = band == first_band ? r_first : std::max(vmap.SourceOf(band_top), r_first);
    const int32_t need_last = band == last_band ? r_last : std::min(vmap.LastSourceOf(band_bottom), r_last);
    for (int32_t p1 = need_last; p1 >= need_first;) {
      // per_object is at least 1 here, since a quotient of 0 took the branch above. Without the
      // adjustment below, rows 0..49 at 21 per object are cut into 29..49, 8..28 and 0..7.
      int32_t p0 = std::max<int32_t>(need_first, p1 - static_cast<int32_t>(per_object) + 1);
      int32_t d0 = std::max<int32_t>(vmap.TargetOf(p0), band_top);
      const int32_t d1 = std::min<int32_t>(vmap.LastTargetOf(p1) + 1, band_bottom + 1);
      // When the stretch does not enlarge, several source rows can share a destination row, which
      // should fall to one piece. At two source rows per destination row, a cut at 29 moves to 30,
      // and row 29 goes to the next piece.
      if (!vmap.enlarging() && vmap.SourceOf(d0) != p0) {
        ++d0;
        p0 = std::max(p0, vmap.SourceOf(d0));
      }
      if (d0 < d1 && p0 <= p1 && !piece(p0, p1, d0, d1, b)) return 0;
      p1 = p0 - 1;
    }
  }
  // Counts frame rows: DIB columns on a rotated page, and rows of the doubled image with mark.
  return static_cast<uint16_t>(std::min<int32_t>(r_last - r_first + 1, 0xFFFF));
}

// Checks the call, picks a recording path, may swap the image for a reduced or bordered copy, then
// describes the result in a StretchCall. A return of 0 covers failures as well as nothing visible.
uint16_t rendpipe::RBStretchDIBits(RBDEVICE* device, void* target, int32_t get, int16_t dest_x, int16_t dest_y,
                                   uint16_t dest_xe, uint16_t dest_ye, uint16_t src_x, uint16_t src_y, uint16_t src_xe,
                                   uint16_t src_ye, const void* bits, const void* info, const void*, uint32_t rop,
                                   void* brush, const DRAWMODE* mode, const CVRECT* clip, int32_t synthesis,
                                   REFINAHANDLE* refina, int32_t black_lift) {
  if (get) return 0;
  DeviceContext* dc = nullptr;
  PageRecorder* rec = nullptr;
  if (OpenDirectPage(device, target, &dc, &rec) < 0 || rec->HasError()) return 0;
  StretchCall call{};
  call.rec = rec;
  call.dc = dc;
  if (!ReadDibInfo(info, bits, &call.dib)) return 0;
  if (!dest_xe || !dest_ye || !src_xe || !src_ye) return 0;
  // A reference into call: pointing dib at a synthesised copy further down is what makes the
  // recorder draw that copy.
  DibInfo& dib = call.dib;
  const PAGESTUFFtag& pg = rec->page;

  // Compressed images take the object path even when they shrink. Others are compared by area, not
  // by side, so 400 x 300 drawn at 300 x 400 does not count as reduced.
  const bool object_path = dib.compression != 0 || (!(pg.flags & kLayerReduceImages) &&
                                                     uint32_t{dest_xe} * dest_ye >= uint32_t{src_xe} * src_ye);
  const CVRECT dest_rect{dest_x, dest_y, C16(int32_t{dest_x} + dest_xe), C16(int32_t{dest_y} + dest_ye)};
  const CVRECT page_rect{0, 0, pg.pageWidth, static_cast<int16_t>(pg.pageLength)};

  // The reduced and bordered copies of a synthesised image live until the
  // call ends.
  std::unique_ptr<PipelineBuffer> columns, row_counts, reduced, bordered;
  bool mark = false;
  const int32_t error_before = dc->lastError;
  if (object_path) {
    // A clip that is larger than the destination counts as clipped, even though it hides nothing;
    // it has to match exactly or be absent.
    const bool unclipped = !clip || (clip->left == dest_rect.left && clip->top == dest_rect.top &&
                                     clip->right == dest_rect.right && clip->bottom == dest_rect.bottom);
    // Uses the unclamped sums, because the right and bottom of dest_rect may already have been
    // held at 32767.
    const bool on_page = dest_rect.left >= 0 && dest_rect.top >= 0 && int32_t{dest_x} + dest_xe <= pg.pageWidth &&
                         int32_t{dest_y} + dest_ye <= pg.pageLength;
    bool candidate = synthesis && dib.bpp == 24 && dib.compression == 0 && unclipped && on_page;
    // Doubling straight away asks for 2.25 times the source on both axes: 100 columns must become
    // at least 225.
    mark = candidate && uint32_t{dest_xe} >= 2u * src_xe + src_xe / 4 && uint32_t{dest_ye} >= 2u * src_ye + src_ye / 4;
    // The steps below replace the image as a whole, so an offset into the source rules them out.
    if (src_x || src_y) candidate = mark = false;
    const SynthesisOps& ops = *rec->synthesis;
    if (candidate && !SynthesisAvailable(ops)) candidate = mark = false;
    if (candidate && !mark && refina) {
      // An image the application enlarged by replicating pixels is reduced
      // back before it is doubled.
      const uint8_t* top_row = dib.bits + uint64_t(dib.height - 1) * dib.stride;
      uint16_t horizontal = 0, pattern = 0, new_width = 0, new_height = 0, vertical = 0;
      if (ops.CheckPixelCounts(refina, &horizontal, &pattern, top_row, static_cast<int32_t>(dib.stride), src_xe,
                               src_ye) == 0 &&
          CountFits(horizontal, src_xe)) {
        columns = std::make_unique<PipelineBuffer>(dc, 2u * src_xe);
        row_counts = std::make_unique<PipelineBuffer>(dc, 2u * src_ye);
        if (*columns && *row_counts &&
            ops.SetReplicationArrays(refina, &new_width, &new_height, &vertical,
                                     reinterpret_cast<uint16_t*>(columns->data()),
                                     reinterpret_cast<uint16_t*>(row_counts->data()), top_row,
                                     static_cast<int32_t>(dib.stride), dest_y, dest_ye, src_xe, src_ye) == 0 &&
            CountFits(vertical, src_ye) && new_width && new_height) {
          const uint32_t stride = (24u * new_width + 31) / 32 * 4;
          reduced = std::make_unique<PipelineBuffer>(dc, stride * new_height);
          if (*reduced && ops.DownSampleDIB(refina, reinterpret_cast<uint16_t*>(columns->data()),
                                            reinterpret_cast<uint16_t*>(row_counts->data()), top_row,
                                            reduced->data(), static_cast<int32_t>(dib.stride),
                                            static_cast<int32_t>(stride)) == 0) {
            mark = true;
            // The source extents shrink with the DIB, so the scale onto the unchanged destination
            // now comes from the reduced image. The 2.25 test is not repeated.
            dib.bits = reduced->data();
            dib.width = src_xe = new_width;
            dib.height = src_ye = new_height;
            dib.stride = stride;
            dib.sizeImage = uint32_t{new_width} * new_height * 3;
          }
        }
      }
    }
    if (mark) {
      // The doubling needs two pixels of repeated edge on every side.
      const uint32_t stride = (24u * (dib.width + 4) + 31) / 32 * 4;
      bordered = std::make_unique<PipelineBuffer>(dc, stride * (dib.height + 4u));
      if (*bordered) {
        ops.AddPixelBorder(refina, dib.height, dib.width, dib.bits, bordered->data(), static_cast<int32_t>(dib.stride),
                           static_cast<int32_t>(stride));
        dib.bits = bordered->data();
        dib.width += 4, dib.height += 4;
        // The extents must grow with the DIB, because RecordStretchedDIB subtracts 8 doubled rows
        // for the 4 bordered ones added here.
        src_xe = static_cast<uint16_t>(src_xe + 4), src_ye = static_cast<uint16_t>(src_ye + 4);
        dib.stride = stride;
        dib.sizeImage = uint32_t(dib.width) * dib.height * 3;
      } else {
        // Only the doubling is dropped; a reduced copy made above stays the image that is drawn.
        mark = false;
      }
    }
    // A synthesis step whose memory could not be had leaves the image
    // unmarked; the drawing goes on.
    dc->lastError = error_before;
  }

  // Source rows from the DIB's top; src_y counts from its bottom.
  const int32_t s_bottom_up_end = std::min<int32_t>(int32_t{src_y} + src_ye, dib.height);
  call.source = CVRECT{C16(src_x), C16(dib.height - s_bottom_up_end), C16(std::min<int32_t>(int32_t{src_x} + src_xe, dib.width)),
                       C16(dib.height - src_y)};
  if (call.source.left >= call.source.right || call.source.top >= call.source.bottom) return 0;
  call.dest = dest_rect;
  CVRECT visible = page_rect;
  if (clip && !IntersectRect16(visible, *clip, &visible)) return 0;
  if (!IntersectRect16(visible, dest_rect, &visible)) return 0;
  call.visible = visible;
  call.srcXE = src_xe, call.srcYE = src_ye, call.destXE = dest_xe, call.destYE = dest_ye;
  call.paletteCount = DibPalette(dib, black_lift != 0, call.palette);
  // The third byte of a raster operation is its ternary code: SRCCOPY, 0x00CC0020, gives 0xCC.
  call.rop3 = static_cast<uint8_t>(rop >> 16);
  call.bkMode = static_cast<uint8_t>(mode ? mode->bkMode : int16_t{kOpaque});
  call.text = mode ? mode->TextColor : 0;
  call.back = mode ? mode->bkColor : 0xFFFFFF;
  auto* brush_bytes = static_cast<uint8_t*>(brush);
  // Style 1, the hollow brush, is passed on as id 0, the same as a null brush.
  call.brush = brush_bytes && rl::Get16(brush_bytes + 12) != 1 ? rec->RecordBrush(brush_bytes) : 0;
  if (rec->HasError()) return 0;
  return object_path ? RecordStretchedDIB(call, mark) : RecordReducedDIB(call);
}
