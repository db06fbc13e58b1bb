// The C routines of a virtual printer's jobs and pages.
#include "engine/vp_api.h"

#include "engine/c_guard.h"
#include "engine/engine_status.h"
#include "engine/virtual_printer.h"

namespace {

// Common path of the job and page routines. The null test comes before the printer is
// dereferenced, and the operation itself runs inside CGuard, which is handed kEngNoMemory as its
// status.
template <class F>
int32_t OnPrinter(VirtualPrinter* vp, F f) {
  if (!vp) return kEngBadArg;
  return CGuard(int32_t{kEngNoMemory}, [&] { return f(*vp); });
}

// Gathers the loose arguments of one band into the structure that ReceiveBitmaps takes. The bitmap
// pointer is passed on as it is, null included; nothing is checked or copied from it here.
BandInput Band(uint16_t left, uint16_t top, BITMAP_OBJ* bitmap, uint16_t x_res, uint16_t y_res, void* extra) {
  BandInput band;
  band.left = left, band.top = top, band.bitmap = bitmap;
  band.xRes = x_res, band.yRes = y_res, band.extra = extra;
  return band;
}

}  // namespace

int32_t VPOpenJob(VirtualPrinter* vp, DeviceContext* context, uint32_t* handle) {
  // Cleared ahead of the null-printer test, so a caller that gets -4 reads handle 0 and not an old
  // value.
  if (handle) *handle = 0;
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.OpenJob(context, handle); });
}

// The handle is not compared with anything here; it goes to the printer's CloseJob as the caller
// gave it.
int32_t VPCloseJob(VirtualPrinter* vp, DeviceContext* context, uint32_t handle) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.CloseJob(context, handle); });
}

int32_t VPAbortJob(VirtualPrinter* vp, DeviceContext* context, int32_t cancel_state, uint32_t mode) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.AbortJob(context, cancel_state, mode); });
}

int32_t VPStartPage(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page, uint16_t page_number,
                    int32_t last_copy, uint32_t page_value, uint16_t x_res, uint16_t y_res) {
  return OnPrinter(vp, [&](VirtualPrinter& p) {
    return p.StartPage(context, page, page_number, last_copy, page_value, x_res, y_res);
  });
}

int32_t VPTopOfPage(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.TopOfPage(context, page); });
}

// Colour and black each carry their own pair of resolutions, in the order x, y. Here they stay
// separate arguments and are not packed by Band.
int32_t VPSetGraphicsMode(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page, BITMAP_OBJ* colour,
                          uint16_t colour_x_res, uint16_t colour_y_res, BITMAP_OBJ* black, uint16_t black_x_res,
                          uint16_t black_y_res) {
  return OnPrinter(vp, [&](VirtualPrinter& p) {
    return p.SetGraphicsMode(context, page, colour, colour_x_res, colour_y_res, black, black_x_res, black_y_res);
  });
}

int32_t VPReceiveBitmaps(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page, uint16_t colour_left,
                         uint16_t colour_top, BITMAP_OBJ* colour, uint16_t colour_x_res, uint16_t colour_y_res,
                         void* colour_extra, uint16_t black_left, uint16_t black_top, BITMAP_OBJ* black,
                         uint16_t black_x_res, uint16_t black_y_res, uint16_t* next_row, uint16_t* next_row2) {
  return OnPrinter(vp, [&](VirtualPrinter& p) {
    // Only the colour band has an extra pointer; the black band is given null in its place. The
    // two row results are written by the printer alone, so a null printer leaves them as the
    // caller had them.
    return p.ReceiveBitmaps(context, page, Band(colour_left, colour_top, colour, colour_x_res, colour_y_res, colour_extra),
                            Band(black_left, black_top, black, black_x_res, black_y_res, nullptr), next_row,
                            next_row2);
  });
}

int32_t VPReceiveBlankBand(VirtualPrinter* vp, DeviceContext* context, uint16_t height) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.ReceiveBlankBand(context, height); });
}

// The argument called ignored is still handed on, in its own position, so the order here must stay
// in step with the printer's ReceiveRaster.
int32_t VPReceiveRaster(VirtualPrinter* vp, DeviceContext* context, uint32_t position, uint32_t ignored,
                        const uint8_t* pair, const uint8_t* single1, const uint8_t* single2, const uint8_t* single3,
                        uint32_t pair_bits, uint32_t row_count, uint32_t single_bits, uint32_t explicit_rows) {
  return OnPrinter(vp, [&](VirtualPrinter& p) {
    return p.ReceiveRaster(context, position, ignored, pair, single1, single2, single3, pair_bits, row_count,
                           single_bits, explicit_rows);
  });
}

int32_t VPReceiveText(VirtualPrinter* vp, DeviceContext* context, const TEXTLISTELM* element, int32_t flag) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.ReceiveText(context, element, flag); });
}

int32_t VPReceiveRaw(VirtualPrinter* vp, DeviceContext* context, const uint8_t* bytes, uint32_t count) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.ReceiveRaw(context, bytes, count); });
}

// Unlike the handle of VPOpenJob, kept and kept2 are not cleared first: with a null printer they
// hold whatever the caller put there.
int32_t VPEndPage(VirtualPrinter* vp, DeviceContext* context, int32_t* kept, int32_t* kept2) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.EndPage(context, kept, kept2); });
}

int32_t VPPageScanComplete(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.PageScanComplete(context, page); });
}

// Reads neither argument, so a null printer gets 0 here and not the -4 of the routines above.
int32_t VPPrintSavedPage(VirtualPrinter*, DeviceContext*) { return kEngOk; }

// Answers 0 for a null printer too, as it touches neither argument.
int32_t VPDeleteSavedPage(VirtualPrinter*, DeviceContext*) { return kEngOk; }
