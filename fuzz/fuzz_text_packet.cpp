// Arbitrary kernel text packets through RBNTTextOut, drawn with the test
// font into a small layer. The packet's size word is set to the bytes
// received, as the replay checks the block against it before the packet
// reaches the text path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "comsvc/cs_memory.h"
#include "engine/dev_cont.h"
#include "monitor/vp_cap_records.h"
#include "platform/ui/gdi.h"
#include "render/page_recorder.h"
#include "render/rendpipe.h"
#include "fuzz/layer_page.h"
#include "render/rl_store.h"

using fuzzing::LayerPage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool font = ui::RegisterFontFile(u"Brevant Test", BREVANT_TEST_BDF);
  (void)font;
  if (size < 8 || size > 0x100000) return 0;
  std::vector<uint8_t> packet(data, data + size);
  const uint32_t n = static_cast<uint32_t>(size);
  std::memcpy(packet.data() + 4, &n, 4);

  CSMemCollection general, render_list(1000000);
  LayerPage page;
  RLJobHead head{2, &page};
  DeviceContext dc;
  dc.callerWord = 1;
  dc.pool1 = &general;
  dc.pool2 = &render_list;
  dc.jobData = &head;
  dc.layoutMode = data[0] & 1 ? 32 : 0;
  PAGESTUFFtag layer{};
  layer.xRes = layer.yRes = 600;
  layer.drawXRes = layer.drawYRes = 600;
  layer.scale = 100;
  layer.bandCount = 3;
  layer.bandHeight = 32;
  layer.lastBandHeight = 32;
  layer.pageLength = 96;
  layer.pageWidth = 128;
  layer.printableWidth = 128;
  layer.printableLength = 96;
  layer.layer = 1;
  auto store = std::make_unique<RLDEVICE>();
  if (RLOpenPage(store.get(), &layer, kRenderMono, nullptr, &dc) != 0) return 0;
  page.store = store.get();
  RBDEVICE device{};
  if (RBOpenPage(&device, &layer, kRenderMono, nullptr, &dc) == 0) {
    const Res_2d res{static_cast<uint16_t>(data[1] & 1 ? 300 : 600), 600};
    const CVRECT clip{0, 0, 100, 80};
    RBNTTextOut(&device, &dc, reinterpret_cast<const KM_TEXTOUT_PACKET*>(packet.data()), &res, u"Desk", nullptr,
                data[2] & 1 ? &clip : nullptr);
  }
  if (device.recorder) RBClosePage(&device, &dc);
  RLClosePage(store.get(), &dc);
  return 0;
}
