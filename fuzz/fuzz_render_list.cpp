// Foreign blocks (band lists, continuations, brushes, glyph batches,
// bitmap objects) received by a store and played band by band into a band
// bitmap of the format the first byte chooses.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "comsvc/cs_memory.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "render/raster_frame.h"
#include "render/rendpipe.h"
#include "fuzz/layer_page.h"
#include "render/rl_store.h"

using fuzzing::LayerPage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const uint32_t kTypes[4] = {kRenderMono, kRenderPlanes3, kRenderIndex8, kRenderRGB24};
  const uint8_t choice = data[0];
  // Bits 0 and 1 pick the format; bits 2 to 5 set list keeping, the two cell multipliers and the
  // palette.
  const uint32_t type = kTypes[choice & 3];
  data += 1;
  size -= 1;

  CSMemCollection general, render_list(1000000);
  LayerPage page;
  RLJobHead head{2, &page};
  DeviceContext dc;
  dc.callerWord = 1;
  dc.pool1 = &general;
  dc.pool2 = &render_list;
  dc.jobData = &head;
  PAGESTUFFtag layer{};
  // Three bands of 16 lines make up the page length of 48.
  layer.bandCount = 3;
  layer.bandHeight = 16;
  layer.lastBandHeight = 16;
  layer.pageLength = 48;
  layer.pageWidth = 64;
  layer.layer = 1;
  layer.flags = (choice & 4) ? kLayerKeepLists : 0;
  layer.cellMultX = static_cast<uint8_t>(1 + ((choice >> 3) & 1));
  layer.cellMultY = static_cast<uint8_t>(1 + ((choice >> 4) & 1));
  std::vector<uint8_t> palette(256 * 4);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);
  auto store = std::make_unique<RLDEVICE>();
  if (RLOpenPage(store.get(), &layer, type, (choice & 32) ? palette.data() : nullptr, &dc) != 0) return 0;
  page.store = store.get();
  for (size_t at = 0; at < size;) {
    // The block length is passed as a uint16_t, so longer input is cut: 70000 bytes go in as 65535
    // and then 4465. A refused block ends the feeding, but the bands are still played.
    const size_t n = std::min<size_t>(size - at, 0xFFFF);
    if (RLWriteBlock(store.get(), data + at, static_cast<uint16_t>(n), 1000000) != 0) break;
    at += n;
  }
  const BandFormat f = BandFormatOf(type);
  DEVBITMAP band{};
  band.width = 64;
  band.height = 16;
  band.planes = f.planes;
  band.bitsPixel = f.bitsPixel;
  // Rows are rounded up to whole 16-bit words: 64 pixels at 1 bit give 79 / 16 * 2 = 8 bytes.
  band.widthBytes = static_cast<uint16_t>((64 * f.bitsPixel + 15) / 16 * 2);
  std::vector<uint8_t> pixels(size_t{band.widthBytes} * band.planes * band.height, 0xFF);
  band.bits = pixels.data();
  for (uint16_t b = 1; b <= layer.bandCount; ++b)
    if (RLRenderRPL(store.get(), b, &band, 0, 15) != 0 && !store->renderer) break;
  RLClosePage(store.get(), &dc);
  return 0;
}
