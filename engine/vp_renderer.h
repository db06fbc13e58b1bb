#pragma once
#include <cstdint>
#include <memory>

#include "engine/common/bitmap_obj.h"
#include "engine/common/ht_rows.h"
#include "engine/dev_cont.h"
#include "engine/job_renderer.h"
#include "engine/prncore_api.h"
#include "halftone/ht_types.h"

class DeviceEncapsulator;

// The band renderer of an open job: every band of a page goes through the
// halftoning library (or straight through when it already holds device
// rows), black is merged into the black ink rows, black-plane processing
// may sit in between, and each finished row group goes to the device
// encapsulator.
class PRNCORE_API VPRenderer : public JobRenderer {
 public:
  // -3 in status when the halftone binding cannot be made; otherwise the
  // halftoning job's start status.
  VPRenderer(DeviceContext* context, DeviceEncapsulator* encapsulator, int32_t* status);
  ~VPRenderer() override;

  int32_t StartPage(DeviceContext* context, PUBLICPAGEDATA* page, uint16_t page_number, int32_t last_copy,
                    uint32_t page_value, uint16_t x_res, uint16_t y_res) override;
  int32_t TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page) override;
  int32_t SetGraphicsMode(DeviceContext* context, PUBLICPAGEDATA* page, const BandInput& colour,
                          const BandInput& black) override;
  int32_t ReceiveBitmaps(DeviceContext* context, PUBLICPAGEDATA* page, const BandInput& colour,
                         const BandInput& black, uint16_t* next_row, uint16_t* next_row2) override;
  int32_t ReceiveBlankBand(DeviceContext* context, uint16_t height) override;
  int32_t ReceiveRaster(DeviceContext* context, const RasterRows& rows) override;
  int32_t ReceiveText(DeviceContext* context, const TEXTLISTELM* element, int32_t flag) override;
  int32_t EndPage(DeviceContext* context) override;

  // The halftoning library's calls back into the renderer (the callback
  // table's entries 1, 3, 4, 5 and 8).
  int32_t GetChunkyRow(THTChunky* row);
  int32_t GetIndexRow(THTIndex8* row);
  int32_t GetOutputRaster(THTRaster** raster);
  int32_t SendOutputRaster(THTRaster* raster);
  uint32_t IndexColor(uint32_t index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The job renderer factory that puts a VPRenderer behind every job.
PRNCORE_API int32_t MakeVPRenderer(JobRenderer** out, DeviceContext* context, DeviceEncapsulator* encapsulator);
