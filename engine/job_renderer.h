#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

class BITMAP_OBJ;
class DeviceEncapsulator;
struct DeviceContext;
struct PUBLICPAGEDATA;
struct TEXTLISTELM;

// One band as the driver hands it over: where it starts on the page, its
// bitmap (null: none), its resolution (0: the page's) and, for the colour
// band, the driver's extra pointer.
struct BandInput {
  uint16_t left = 0;
  uint16_t top = 0;  // the band's first row
  BITMAP_OBJ* bitmap = nullptr;
  uint16_t xRes = 0;
  uint16_t yRes = 0;
  void* extra = nullptr;
};

// Pre-made rows: two-plane black data and three single-plane colour data
// (each may be null), their row lengths in bits and the row count (the
// explicit count, or the count of two-plane rows halved when that is 0).
struct RasterRows {
  const uint8_t* pair = nullptr;
  const uint8_t* single[3] = {};
  uint32_t pairBits = 0;
  uint32_t rowCount = 0;
  uint32_t singleBits = 0;
  uint32_t explicitRows = 0;
};

// The open job's band renderer, as the virtual printer drives it: it turns
// each band into printer rows for the device encapsulator. Every operation
// answers a status; -6 from the cancellation check ends a band.
class PRNCORE_API JobRenderer {
 public:
  virtual ~JobRenderer();
  virtual int32_t StartPage(DeviceContext* context, PUBLICPAGEDATA* page, uint16_t page_number, int32_t last_copy,
                            uint32_t page_value, uint16_t x_res, uint16_t y_res) = 0;
  // Passes the call to the encapsulator with the renderer's page data.
  virtual int32_t TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page) = 0;
  virtual int32_t SetGraphicsMode(DeviceContext* context, PUBLICPAGEDATA* page, const BandInput& colour,
                                  const BandInput& black) = 0;
  // One band; answers the page's next row through both out-values.
  virtual int32_t ReceiveBitmaps(DeviceContext* context, PUBLICPAGEDATA* page, const BandInput& colour,
                                 const BandInput& black, uint16_t* next_row, uint16_t* next_row2) = 0;
  // Flushes what the renderer holds and notes a blank band of height.
  virtual int32_t ReceiveBlankBand(DeviceContext* context, uint16_t height) = 0;
  virtual int32_t ReceiveRaster(DeviceContext* context, const RasterRows& rows) = 0;
  virtual int32_t ReceiveText(DeviceContext* context, const TEXTLISTELM* element, int32_t flag) = 0;
  virtual int32_t EndPage(DeviceContext* context) = 0;
};

// Makes the renderer of a job that opens on the encapsulator: a status, with
// the renderer or null through out.
using JobRendererFactory = int32_t (*)(JobRenderer** out, DeviceContext* context, DeviceEncapsulator* encapsulator);

// What OpenJob calls: the VPRenderer unless another factory was put in
// place. With none (a null factory) the answer is -16 and no job can open.
PRNCORE_API int32_t MakeJobRenderer(JobRenderer** out, DeviceContext* context, DeviceEncapsulator* encapsulator);

// Puts a factory in place (null: none) and answers the one it replaces.
PRNCORE_API JobRendererFactory SetJobRendererFactory(JobRendererFactory factory);
