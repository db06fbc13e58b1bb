// The page and band operations of a virtual printer's open job.
#include "comsvc/cs_module.h"
#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "engine/printer_caps.h"
#include "engine/test_header.h"
#include "engine/virtual_printer.h"
#include "monitor/tlx_error.h"

namespace {

// EncapsulatorData value 5, bit 0x80: the back end wants to hear of every
// finished page scan.
constexpr uint32_t kWantsPageScans = 0x80;

}  // namespace

// Callers hand any nonzero answer straight back, so once this check passes they use renderer_ and
// Encapsulator() without testing them again.
int32_t VirtualPrinter::PageCheck(const DeviceContext* context) const {
  // The size mark is compared before any other field of the context is used, so a context with a
  // different mark goes no further.
  if (!context || context->sizeMark != kDCStoredSize) return kEngBadArg;
  if (!renderer_) {
    TlxLogInternalError(kVPErrNoJob, u"vp", static_cast<uint16_t>(__LINE__));
    return kVPErrNoJob;
  }
  return Encapsulator() ? kEngOk : kVPErrNoEncapsulator;
}

// The encapsulator opens the page first and the renderer follows only if that succeeded, because
// the renderer's own start sends the page format through the encapsulator.
int32_t VirtualPrinter::StartPage(DeviceContext* context, PUBLICPAGEDATA* page, uint16_t page_number,
                                  int32_t last_copy, uint32_t page_value, uint16_t x_res, uint16_t y_res) {
  if (const int32_t check = PageCheck(context)) return check;
  // Lets CallTestHeader run again for the bands of this page, until it sets the flag itself.
  testHeaderDone_ = false;
  const int32_t status = Encapsulator()->StartPage(context, page, page_number);
  if (status < 0) return status;
  // ReceiveRaster measures paper movement from this row; a count left over from the last page
  // would shorten or suppress the first advance.
  rasterRow_ = 0;
  return renderer_->StartPage(context, page, page_number, last_copy, page_value, x_res, y_res);
}

int32_t VirtualPrinter::TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page) {
  if (const int32_t check = PageCheck(context)) return check;
  rasterRow_ = 0;
  return renderer_->TopOfPage(context, page);
}

int32_t VirtualPrinter::SetGraphicsMode(DeviceContext* context, PUBLICPAGEDATA* page, BITMAP_OBJ* colour,
                                        uint16_t colour_x_res, uint16_t colour_y_res, BITMAP_OBJ* black,
                                        uint16_t black_x_res, uint16_t black_y_res) {
  if (const int32_t check = PageCheck(context)) return check;
  BandInput c;
  c.bitmap = colour, c.xRes = colour_x_res, c.yRes = colour_y_res;
  BandInput k;
  k.bitmap = black, k.xRes = black_x_res, k.yRes = black_y_res;
  return renderer_->SetGraphicsMode(context, page, c, k);
}

// Loads the module anew for each call. A module or entry that cannot be had, or an answer of 0,
// ends the calls until StartPage clears the flag; any other answer brings the next band here too.
void VirtualPrinter::CallTestHeader(DeviceContext* context, const BandInput& colour, const BandInput& black) {
  CSModule module = nullptr;
  if (CSLoadLibrary(kTestHeaderModule, &module) < 0) {
    testHeaderDone_ = true;
    return;
  }
  void* entry = nullptr;
  if (CSGetProcAddress(module, kTestHeaderEntry, &entry) < 0) {
    testHeaderDone_ = true;
  } else {
    // Black is preferred when both bands have a bitmap. The extra pointer belongs to the colour
    // band, so it is passed only when colour is the band chosen.
    const BandInput& band = black.bitmap ? black : colour;
    void* extra = black.bitmap ? nullptr : colour.extra;
    const int32_t answer = reinterpret_cast<THDRImageHeaderFn>(entry)(context, band.left, band.top, band.bitmap,
                                                                     band.xRes, band.yRes, extra, testHeaderMode_);
    if (answer == 0) testHeaderDone_ = true;
  }
  // This has to come after the call, since entry points into the loaded module.
  CSFreeLibrary(module);
}

int32_t VirtualPrinter::ReceiveBitmaps(DeviceContext* context, PUBLICPAGEDATA* page, const BandInput& colour,
                                       const BandInput& black, uint16_t* next_row, uint16_t* next_row2) {
  if (const int32_t check = PageCheck(context)) return check;
  // Colour sets the position if it has a bitmap and a resolution, otherwise black does. The zero
  // tests guard the divisions, and with neither usable the position stays 0.
  uint32_t position = 0;
  if (colour.bitmap && colour.yRes != 0)
    position = colour.top / colour.yRes;
  else if (black.yRes != 0)
    position = black.top / black.yRes;
  const int32_t status = Encapsulator()->SetBandPosition(context, position);
  if (status < 0) return status;
  if ((testHeaderMode_ == 1 || testHeaderMode_ == 2) && !testHeaderDone_) CallTestHeader(context, colour, black);
  return renderer_->ReceiveBitmaps(context, page, colour, black, next_row, next_row2);
}

int32_t VirtualPrinter::ReceiveBlankBand(DeviceContext* context, uint16_t height) {
  if (const int32_t check = PageCheck(context)) return check;
  // The renderer goes first because it may still hold black rows that belong above the gap; the
  // encapsulator advances only after those are out.
  const int32_t status = renderer_->ReceiveBlankBand(context, height);
  if (status < 0) return status;
  return Encapsulator()->AdvanceRows(context, 0, height);
}

int32_t VirtualPrinter::ReceiveRaster(DeviceContext* context, uint32_t position, uint32_t, const uint8_t* pair,
                                      const uint8_t* single1, const uint8_t* single2, const uint8_t* single3,
                                      uint32_t pair_bits, uint32_t row_count, uint32_t single_bits,
                                      uint32_t explicit_rows) {
  if (const int32_t check = PageCheck(context)) return check;
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  // Positions count 12 to a 600-dpi row; the paper moves in 1/2400 inch.
  const uint32_t row = position / 12;
  // Only a forward gap moves the paper. With rasterRow_ at 90, position 1200 is row 100, so the
  // gap of 10 rows becomes an advance of 40.
  if (row > rasterRow_) {
    const int32_t status = enc->AdvanceRows(context, 0, static_cast<int32_t>((row - rasterRow_) * 4));
    if (status < 0) return status;
  }
  // Records the row just below this raster for the next call. Without explicit rows, a row_count
  // of 48 counts as 24 rows.
  rasterRow_ = row + (explicit_rows != 0 ? explicit_rows : row_count / 2);
  if (const int32_t status = enc->SetBandPosition(context, 0)) return status;
  RasterRows rows;
  rows.pair = pair;
  rows.single[0] = single1, rows.single[1] = single2, rows.single[2] = single3;
  rows.pairBits = pair_bits, rows.rowCount = row_count, rows.singleBits = single_bits;
  rows.explicitRows = explicit_rows;
  return renderer_->ReceiveRaster(context, rows);
}

int32_t VirtualPrinter::ReceiveText(DeviceContext* context, const TEXTLISTELM* element, int32_t flag) {
  if (const int32_t check = PageCheck(context)) return check;
  return renderer_->ReceiveText(context, element, flag);
}

int32_t VirtualPrinter::ReceiveRaw(DeviceContext* context, const uint8_t* bytes, uint32_t count) {
  // PageCheck is not used here: raw bytes need no renderer, and the context is passed on
  // unchecked. The local pointer keeps the encapsulator alive during the call.
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  return enc ? enc->ReceiveRaw(context, bytes, count) : kVPErrNoEncapsulator;
}

int32_t VirtualPrinter::EndPage(DeviceContext* context, int32_t* kept, int32_t* kept2) {
  // The outputs are cleared before the check, so a refused call still leaves them at 0.
  if (kept) *kept = 0;
  if (kept2) *kept2 = 0;
  if (const int32_t check = PageCheck(context)) return check;
  // Both ends are run even if the renderer's fails, so that the encapsulator still gets to close
  // its page. The renderer's error takes precedence over the encapsulator's answer.
  const int32_t rendered = renderer_->EndPage(context);
  const int32_t ended = Encapsulator()->EndPage(context);
  return rendered < 0 ? rendered : ended;
}

int32_t VirtualPrinter::PageScanComplete(DeviceContext* context, PUBLICPAGEDATA* page) {
  if (!capabilities_) return kEngBadArg;
  EncapsulatorData data{};
  const int32_t status = capabilities_->GetEncapsulatorData(&data);
  // A back end that did not ask for the event gets no call, and the status of the capability query
  // is the answer.
  if (status < 0 || !(data.value[4] & kWantsPageScans)) return status;
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  return enc ? enc->PageScanComplete(context, page) : kVPErrNoEncapsulator;
}
