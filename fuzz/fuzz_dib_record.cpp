// A DIB from foreign bytes recorded through RBStretchDIBits: the first 12
// bytes choose the page and the call, then come the 40-byte header, the
// colours and the bits. Uncompressed bits are given the full size their
// header asks for (the caller's side of the contract); RLE data is bounded
// by its image size, at most what the input holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "comsvc/cs_memory.h"
#include "engine/dev_cont.h"
#include "render/page_recorder.h"
#include "render/rendpipe.h"
#include "fuzz/layer_page.h"
#include "render/rl_store.h"

namespace {

using fuzzing::LayerPage;

// Joins the bytes low first, so p needs no alignment and the host's byte order doesn't matter.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Opens the store and the drawing device on the same layer, records one stretch call, then renders
// each band from the store, so both the recording and its replay see the input. Every path returns
// 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 + 40) return 0;
  // Bit 1 picks the render_list argument, 2 image reduction, 4 the rotated page, 8 the clip and 16
  // the call's last argument; 0x0C is a rotated page with a clip.
  const uint8_t flags = data[0];
  // The signed cast lets the destination start at a negative position: 0xFF gives -1.
  const int16_t dest_x = static_cast<int16_t>(static_cast<int8_t>(data[1]));
  const int16_t dest_y = static_cast<int16_t>(static_cast<int8_t>(data[2]));
  const uint16_t dest_w = data[3], dest_h = data[4];
  const uint16_t src_x = data[5], src_y = data[6], src_w = data[7], src_h = data[8];
  const CVRECT clip{static_cast<int16_t>(data[9]), static_cast<int16_t>(data[10]), 300, 200};
  std::vector<uint8_t> info(data + 12, data + 52);
  // Only the low 16 bits are read, so neither value is negative: a height of -8 reads as 65528 and
  // is turned away below.
  const int32_t width = static_cast<int32_t>(U16(info.data() + 4)), height = static_cast<int32_t>(U16(info.data() + 8));
  if (width > 512 || height > 512) return 0;
  const uint16_t bpp = U16(info.data() + 14);
  const size_t colours = std::min<size_t>((size - 52) / 4, 256);
  info.insert(info.end(), data + 52, data + 52 + 4 * colours);
  // Zero-fills the table up to 256 colours, however few the input held.
  info.resize(40 + 4 * 256);
  const uint8_t* rest = data + 52 + 4 * colours;
  const size_t rest_size = size - 52 - 4 * colours;
  std::vector<uint8_t> bits;
  uint32_t compression;
  std::memcpy(&compression, info.data() + 16, 4);
  if (compression == 1 || compression == 2) {
    uint32_t image;
    std::memcpy(&image, info.data() + 20, 4);
    image = static_cast<uint32_t>(std::min<size_t>(image, rest_size));
    // The header must state the clamped size, since the buffer holds no more than that.
    std::memcpy(info.data() + 20, &image, 4);
    bits.assign(rest, rest + image);
    bits.resize(std::max<size_t>(bits.size(), 1));
  } else {
    // Rows round up to four bytes: width 10 at 24 bits is 240 bits, giving 32 bytes. Capping the
    // depth at 32 keeps the buffer within 1 MiB.
    const size_t stride = (size_t(width) * std::min<uint16_t>(bpp, 32) + 31) / 32 * 4;
    bits.assign(std::max<size_t>(stride * size_t(height), 1), 0);
    std::memcpy(bits.data(), rest, std::min(rest_size, bits.size()));
  }

  CSMemCollection general;
  CSMemCollection render_list((flags & 1) ? 0x20000 : 1000000);
  LayerPage page;
  RLJobHead head{2, &page};
  DeviceContext dc;
  dc.callerWord = 1;
  dc.pool1 = &general;
  dc.pool2 = &render_list;
  dc.jobData = &head;
  PAGESTUFFtag layer{};
  layer.xRes = layer.yRes = layer.drawXRes = layer.drawYRes = 600;
  layer.scale = 100;
  layer.bandCount = 4;
  layer.bandHeight = 50;
  // Four bands of 50 add up to the 200 of pageLength, or of pageWidth once rotated.
  layer.lastBandHeight = 50;
  layer.pageLength = 200;
  layer.pageWidth = 300;
  layer.layer = 1;
  layer.flags = (flags & 2) ? kLayerReduceImages : 0;
  if (flags & 4) {
    layer.rotated = 1;
    layer.pageWidth = 200;
    layer.pageLength = 300;
  }
  auto store = std::make_unique<RLDEVICE>();
  if (RLOpenPage(store.get(), &layer, kRenderMono, nullptr, &dc) != 0) return 0;
  page.store = store.get();
  RBDEVICE device{};
  if (RBOpenPage(&device, &layer, kRenderMono, nullptr, &dc) == 0) {
    DRAWMODE mode{};
    mode.Rop2 = 13;
    mode.bkMode = 2;
    mode.bkColor = 0xFFFFFF;
    RBStretchDIBits(&device, &dc, 0, dest_x, dest_y, dest_w, dest_h, src_x, src_y, src_w, src_h, bits.data(),
                    info.data(), nullptr, 0x00CC0020, nullptr, &mode, (flags & 8) ? &clip : nullptr, 0, nullptr,
                    (flags & 16) ? 1 : 0);
  }
  RBClosePage(&device, &dc);
  // Bands count from 1, and the store must still be open here.
  for (uint16_t b = 1; b <= layer.bandCount; ++b) RLRenderRPL(store.get(), b, nullptr, 0, 0xFFFF);
  RLClosePage(store.get(), &dc);
  return 0;
}
