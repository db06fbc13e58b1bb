// The recorder's page entries: opening and closing a layer, and one pixel.
#include <new>

#include "engine/dev_cont.h"
#include "render/band_sink.h"
#include "render/draw_state.h"
#include "render/page_recorder.h"
#include "render/rendpipe.h"
#include "render/rp_bodies.h"

// Opens and closes the recorder that an RBDEVICE owns and draws single page pixels as w by h
// cells. RBOpenPage without a device only returns the size the caller must provide; otherwise it
// creates the recorder and reports the outcome through the context's lastError, as RBClosePage
// does. RBPixel may run only between the two, since closing deletes the recorder.
int32_t rendpipe::RBOpenPage(RBDEVICE* device, PAGESTUFFtag* page, uint32_t render_type, const void* palette,
                             DeviceContext* context) {
  if (!device) return static_cast<int32_t>(sizeof(RBDEVICE));
  if (!page || !context) return kRPErrArgument;
  device->direct = nullptr;
  device->recorder = new (std::nothrow) PageRecorder();
  if (device->recorder) device->recorder->Open(page, render_type, context, device, false);
  device->palette = palette;
  return context->lastError;
}

// The direct recorder is closed and deleted first, then the text state, and the main recorder
// last. Both pointers end up null, so a second close returns kRPErrArgument.
int32_t rendpipe::RBClosePage(RBDEVICE* device, DeviceContext* context) {
  if (!device || !context || !device->recorder) return kRPErrArgument;
  if (device->direct) {
    device->direct->Close();
    delete device->direct;
    device->direct = nullptr;
  }
  rendpipe::RBNTTextClosePage(device, context);
  device->recorder->context = context;
  device->recorder->Close();
  delete device->recorder;
  device->recorder = nullptr;
  return context->lastError;
}

uint32_t rendpipe::RBPixel(RBDEVICE* device, DeviceContext* context, int16_t x, int16_t y, uint32_t colour,
                           const DRAWMODE* mode, uint16_t w, uint16_t h) {
  constexpr uint32_t kFailed = 0x80000000u;
  DeviceContext* dc = nullptr;
  PageRecorder* rec = nullptr;
  if (!mode) return 1;
  if (OpenDirectPage(device, context, &dc, &rec) < 0) return kFailed;
  const PAGESTUFFtag& page = rec->page;
  const int32_t left = int32_t{x} * w, top = int32_t{y} * h;
  // A cell that is not wholly on the page is skipped and reported as success; it is not clipped.
  if (left < 0 || top < 0 || left + w > page.pageWidth || top + h > page.pageLength) return 1;
  const uint8_t rop = Rop3OfMode(mode);
  const int32_t length = page.pageLength;
  // On a rotated page the cell turns with the page: w rows from x w over
  // the h columns that page row y h .. y h + h - 1 become.
  const int32_t rows = page.rotated ? w : h;
  const int32_t first_row = page.rotated ? left : top;
  // With length 100, y 2 and h 3, page rows 6 to 8 become columns 91 to 93, and first_column is
  // 100 - 9 = 91.
  const int32_t first_column = page.rotated ? length - (y + 1) * int32_t{h} : left;
  const int32_t columns = page.rotated ? h : w;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t row = first_row + i;
    BandSink* sink = rec->SinkOfRow(row);
    if (!sink || rec->HasError()) return kFailed;
    sink->SetColors(static_cast<uint8_t>(mode->bkMode), colour, mode->bkColor);
    sink->SetRopBrush(rop, 0);
    sink->SetPenStyle(kPenSolid, nullptr);
    sink->LineTo(static_cast<int16_t>(first_column), static_cast<int16_t>(row),
                 static_cast<int16_t>(first_column + columns), static_cast<int16_t>(row));
  }
  return rec->HasError() ? kFailed : 1;
}
