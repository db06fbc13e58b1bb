// Bands that already hold device rows, and pre-made raster rows: sent to
// the encapsulator without halftoning.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine_status.h"
#include "engine/kf_black.h"
#include "engine/vp_rend_impl.h"

namespace {

// Passes finished rows on as encapsulator rows: StartRasterRow announces a row, with -1 for a
// blank one, and SendRasterPlane then delivers its planes. DirectPath picks the layout from the
// print mode's black and colour depths and hands colour depth 1 to KFPath, which builds ink rows
// in a pool block and may run them through ProcessBlackPlanes first. Both read the renderer's
// current bands and count rows in rows_sent; KFPath also drives currentRow, the position its black
// rows are gathered from. SendRows stands apart: it works from the caller's RasterRows and stores
// the given context before sending.
constexpr uint32_t kYieldRows = 20;

// Planes are interleaved row by row: with 3 planes of 100 bytes, plane 1 of row 2 starts at (2 * 3
// + 1) * 100 = 700. Callers must keep row and plane within the bitmap.
uint8_t* PlaneRow(const DEVBITMAP* h, uint32_t row, uint32_t plane) {
  return h->bits + (size_t(row) * h->planes + plane) * h->widthBytes;
}

// Bytes that hold pixels, without the padding widthBytes may include: 2401 one-bit pixels give
// 301.
uint32_t RowBytes(const DEVBITMAP* h) { return (uint32_t(h->width) * h->bitsPixel + 7u) / 8u; }

}  // namespace

// Tests the depth pairs in order and answers 0 with no rows when the band a layout needs is
// absent. A row counts in rows_sent before Yield is asked, so a cancelled call still reports the
// row just sent, while a row that failed is not counted.
int32_t VPRenderer::Impl::DirectPath(uint16_t* rows_sent) {
  *rows_sent = 0;
  const PrintModeView mode = Mode();
  const uint16_t kdepth = mode.BlackDepth(), cdepth = mode.ColourDepth();
  int32_t status = 0;

  if (kdepth != 0 && cdepth == 0) {
    // One black plane per band row.
    if (kdepth != 1 && kdepth != 2) return kRendErrFormat;
    if (!black) return 0;
    const DEVBITMAP* h = black->header;
    const uint32_t bytes = RowBytes(h);
    std::vector<uint8_t> row(bytes);
    for (uint32_t y = 0; y < h->height; ++y) {
      const uint8_t* src = PlaneRow(h, y, 0);
      // The two depths have opposite polarity: depth 2 holds ink as 1 and goes out unchanged,
      // depth 1 holds white as 1 and is inverted below. Blankness has to be tested to match.
      const bool blank = kdepth == 2 ? AllZero(src, bytes) : AllOnes(src, bytes);
      int16_t value = blank ? int16_t(-1) : int16_t(0);
      if ((status = enc->StartRasterRow(context, 1, 1, &value, rowFlags)) < 0) return status;
      if (!blank) {
        if (kdepth == 1) InvertBytes(row.data(), src, bytes);
        else std::memcpy(row.data(), src, bytes);
        if ((status = enc->SendRasterPlane(context, row.data(), bytes, 1, 0)) < 0) return status;
      }
      ++*rows_sent;
      if (Yield()) return kEngCancelled;
    }
    return status;
  }

  if (kdepth != 0 && cdepth == 2) {
    // Two black rows and one colour row per colour row.
    if (!colour) return 0;
    const DEVBITMAP* c = colour->header;
    const DEVBITMAP* k = black ? black->header : nullptr;
    const uint32_t cbytes = RowBytes(c), kbytes = k ? RowBytes(k) : 0;
    for (uint32_t y = 0; y < c->height; ++y) {
      // Colour row y pairs with black rows 2y and 2y + 1, so y = 5 takes rows 10 and 11. A black
      // band that is missing or too short gives null here, and that plane then goes out with a
      // count of 0.
      const uint8_t* k0 = k && 2 * y < k->height ? PlaneRow(k, 2 * y, 0) : nullptr;
      const uint8_t* k1 = k && 2 * y + 1 < k->height ? PlaneRow(k, 2 * y + 1, 0) : nullptr;
      const uint8_t* cr = PlaneRow(c, y, 0);
      // Black is blank at all zeros, colour at all ones, so the two tests differ.
      const bool content = (k0 && !AllZero(k0, kbytes)) || (k1 && !AllZero(k1, kbytes)) || !AllOnes(cr, cbytes);
      int16_t value = content ? int16_t(2) : int16_t(-1);
      if ((status = enc->StartRasterRow(context, 3, 2, &value, rowFlags)) < 0) return status;
      if (content) {
        static const uint8_t kNone[1] = {0};
        const uint8_t* rows[3] = {k0 ? k0 : kNone, k1 ? k1 : kNone, cr};
        const uint32_t counts[3] = {k0 ? kbytes : 0, k1 ? kbytes : 0, cbytes};
        for (uint16_t p = 0; p < 3; ++p)
          if ((status = enc->SendRasterPlane(context, rows[p], counts[p], 1, p)) < 0) return status;
      }
      ++*rows_sent;
      if (Yield()) return kEngCancelled;
    }
    return status;
  }

  // Reached for colour depth 1 with or without a black depth, since the cases above take only
  // colour depths 0 and 2.
  if (cdepth == 1) return KFPath(rows_sent);

  if (kdepth == 0 && cdepth == 2) {
    if (!colour) return 0;
    const DEVBITMAP* c = colour->header;
    const uint32_t bytes = RowBytes(c);
    for (uint32_t y = 0; y < c->height; ++y) {
      const uint8_t* src = PlaneRow(c, y, 0);
      const bool blank = AllOnes(src, bytes);
      int16_t value = blank ? int16_t(-1) : int16_t(0);
      // First colour plane 0 marks the single plane as colour; the black-only case above passes 1,
      // past its only plane.
      if ((status = enc->StartRasterRow(context, 1, 0, &value, rowFlags)) < 0) return status;
      if (!blank && (status = enc->SendRasterPlane(context, src, bytes, 1, 0)) < 0) return status;
      ++*rows_sent;
      if (Yield()) return kEngCancelled;
    }
    return status;
  }
  return kRendErrFormat;
}

// Colour depth 1: the colour band holds red, green and blue one-bit planes
// (white as 1); cyan, magenta and yellow are their inverse, black comes from
// plane buffer 1 and the black band.
int32_t VPRenderer::Impl::KFPath(uint16_t* rows_sent) {
  if (!colour && !black) return 0;
  const PrintModeView mode = Mode();
  // A band of black alone has white colour rows: its black still prints.
  const DEVBITMAP* c = colour ? colour->header : nullptr;
  if (c && (c->planes < 3 || c->bitsPixel != 1)) return kRendErrFormat;
  const bool has_black = black || mode.BlackDepth() != 0;
  // Two black rows go with a colour row once black has at least twice the vertical resolution: by
  // 600 and cy 300 give 2, equal resolutions give 1. With 0 the group is colour only.
  const uint32_t krows = has_black ? (by >= 2 * cy ? 2 : 1) : 0;
  const uint32_t xs = std::max<uint32_t>(1, bx / cx);
  // Without a colour band the black width is scaled down: 4800 black pixels at xs 2 make 2400
  // colour pixels, 300 bytes.
  const uint32_t cbytes = c ? RowBytes(c) : (black->header->width / xs + 7u) / 8u;
  // Rounded up so that an odd last black row still prints: 101 rows in pairs make 51 groups. The
  // black band exists whenever the colour band does not.
  const uint32_t height = c ? c->height : (black->header->height + krows - 1) / std::max<uint32_t>(krows, 1);
  const uint32_t kbytes = black ? (black->header->width + 7u) / 8u
                                : plane1 ? (plane1->header->width + 7u) / 8u : cbytes * xs;
  // GatherRows takes its row count from this field, so it must be set before the loop.
  blackRowsPerInput = krows ? krows : 1;

  // One block for the group: black rows first, then cyan, magenta, yellow.
  const uint32_t planes_n = krows + 3;
  // Strides are rounded up to even: 301 bytes occupy 302.
  const uint32_t kstride = (kbytes + 1) & ~1u, cstride = (cbytes + 1) & ~1u;
  PoolBlock block;
  if (int32_t s = block.Allocate(pool, krows * kstride + 3 * cstride); s < 0) return s;
  THTPlane group_planes[5];
  for (uint32_t n = 0; n < planes_n; ++n) {
    const bool k = n < krows;
    group_planes[n] = THTPlane{block.data() + (k ? n * kstride : krows * kstride + (n - krows) * cstride),
                               uint16_t(k ? kbytes : cbytes), 0, 0, 1};
  }
  THTDye group_dyes[4] = {{0, 2, bx, by, {}}, {2, 2, cx, cy, {}}, {4, 2, cx, cy, {}}, {6, 2, cx, cy, {}}};
  // Without black rows the dye list starts one entry later, so the group describes only the three
  // colours.
  THTRaster group{krows ? group_dyes : group_dyes + 1, group_planes, uint16_t(planes_n), uint16_t(krows ? 4 : 3),
                  0, cy};
  const bool kf = bppActive && kfState.data() && krows;

  // Marks a plane's dirty span from its bytes.
  auto mark = [](THTPlane& p) {
    p.dirtyStart = 0;
    p.dirtyCount = AllZero(p.row, p.width) ? 0 : p.width;
  };
  // Takes no more rows than the group has and no more bytes than both sides hold. An empty set has
  // count 0 and changes nothing.
  auto or_rows = [&](const RowSet& set) {
    for (uint32_t t = 0; t < krows && t < set.count; ++t)
      for (uint32_t i = 0; i < std::min(kbytes, set.bytes); ++i) group_planes[t].row[i] |= set.rows[t][i];
  };
  auto send = [&]() -> int32_t {
    bool content = false;
    for (uint32_t n = 0; n < planes_n; ++n) {
      // Spans are worked out again here because black may have been added after the last marking.
      mark(group_planes[n]);
      if (group_planes[n].dirtyCount) content = true;
    }
    // The value is the index of the last plane: 2 black rows make 5 planes and the value 4. A
    // blank group ends after its announcement.
    int16_t value = content ? int16_t(krows ? planes_n - 1 : 2) : int16_t(-1);
    const uint16_t first_colour = uint16_t(krows ? krows : 0);
    int32_t s = enc->StartRasterRow(context, uint16_t(planes_n), first_colour, &value, rowFlags);
    if (s < 0 || !content) return s;
    for (uint16_t n = 0; n < planes_n; ++n) {
      const THTPlane& p = group_planes[n];
      if ((s = enc->SendRasterPlane(context, p.row, p.width, p.dirtyCount, n)) < 0) return s;
    }
    return s;
  };

  RowSet band_rows, buffer_rows;
  int32_t status = 0;
  currentRow = 0;
  for (uint32_t y = 0; y < height; ++y) {
    // Ink is OR-ed into the block, so the last row's bytes must go first.
    std::memset(block.data(), 0, block.size());
    if (krows) {
      if (plane1 && GatherRows(plane1.get(), currentRow, false, &buffer_rows)) or_rows(buffer_rows);
      // While a merge is pending the black band is read one group late: with krows 2 the first
      // group asks for rows -2 and -1, which GatherRows takes from the line buffer.
      const int64_t first = int64_t(currentRow) - (mergePending ? int64_t(krows) : 0);
      GatherRows(black, first, true, &band_rows);
    }
    if (c)
      for (uint32_t q = 0; q < 3; ++q) InvertBytes(group_planes[krows + q].row, PlaneRow(c, y, q), cbytes);
    // With combine the band's black goes in before processing and is treated with the rest;
    // otherwise it is added only once a group is released. A result of 0 sends nothing for this
    // row, though the row is still counted and currentRow still moves on.
    if (kf) {
      if (combine) or_rows(band_rows);
      for (uint32_t n = 0; n < planes_n; ++n) mark(group_planes[n]);
      const int32_t released = ProcessBlackPlanes(&group);
      if (released < 0) return released;
      if (released) {
        if (!combine) or_rows(band_rows);
        if ((status = send()) < 0) return status;
      }
    } else {
      if (krows) or_rows(band_rows);
      if ((status = send()) < 0) return status;
    }
    currentRow += krows;
    ++*rows_sent;
    if (Yield()) return kEngCancelled;
  }
  return status;
}

// Pre-made rows: two rows of two-plane black data and three single-plane
// colour rows per row, each with its row header (4 and 2 bytes) skipped.
int32_t VPRenderer::Impl::SendRows(DeviceContext* ctx, const RasterRows& rows) {
  if (!ctx) return kEngBadArg;
  context = ctx;
  const PUBLICPAGEDATA* data = ctx->pageData ? ctx->pageData : page;
  // The renderer's own sheet applies while a page is set; otherwise the sheet comes from the
  // context's page data, if there is any.
  const PAPERFORMAT& f = page ? sheet : data ? data->sheet : sheet;
  const int64_t printable = int64_t(f.width) - f.left - f.right;
  // Without an explicit count, two pair rows make one output row, so rowCount 200 gives 100.
  const uint32_t count = rows.explicitRows ? rows.explicitRows : rows.rowCount / 2;
  // Row lengths are given in bits; every count sent is in bytes.
  const uint32_t pair_stride = rows.pairBits / 8, single_stride = rows.singleBits / 8;
  auto clamp = [](int64_t bits, int64_t limit) {
    return uint32_t(std::max<int64_t>(0, std::min(bits, limit)) / 8);
  };
  // The header's 32 bits come off first, then the length is cut to the printable width, doubled
  // because the row holds two planes. With pairBits 4832 and printable 2000, min(4800, 4000) / 8 =
  // 500 bytes. Results below zero become 0.
  const uint32_t pair_bytes = clamp(int64_t(rows.pairBits) - 32, 2 * printable);
  const uint32_t single_bytes = clamp(int64_t(rows.singleBits) - 16, printable);
  const bool pair_only = rows.pair && !rows.single[0] && !rows.single[1] && !rows.single[2];
  // Stands in for absent planes, so it must cover the longest count. The extra byte keeps the
  // buffer from being empty when both counts are 0.
  std::vector<uint8_t> zero(std::max(pair_bytes, single_bytes) + 1, 0);

  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* planes[5];
    if (rows.pair) {
      planes[0] = rows.pair + size_t(2 * i) * pair_stride + 4;
      planes[1] = pair_only ? rows.pair + size_t(2 * i + 1) * pair_stride + 4 : planes[0];
    } else {
      planes[0] = planes[1] = zero.data();
    }
    for (int q = 0; q < 3; ++q)
      planes[2 + q] = rows.single[q] ? rows.single[q] + size_t(single_stride) * i + 2 : zero.data();
    // These rows are not tested for blankness: the last plane index 4 is announced and all five
    // planes are sent.
    int16_t value = 4;
    if (int32_t s = enc->StartRasterRow(ctx, 5, 2, &value, 2); s < 0) return s;
    for (uint16_t n = 0; n < 5; ++n) {
      const uint32_t bytes = n < 2 ? pair_bytes : single_bytes;
      if (int32_t s = enc->SendRasterPlane(ctx, planes[n], bytes, 1, n); s < 0) return s;
    }
    // Yields after rows 20, 40 and so on, not after each row as the band paths do.
    if (i % kYieldRows == kYieldRows - 1 && Yield()) return kEngCancelled;
  }
  return 0;
}
