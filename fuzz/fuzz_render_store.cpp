// The render-list store fed foreign bytes: as a block stream cut into
// pieces anywhere, and as a saved layer (the bytes are the spool file, its
// last bytes the page index trailer) loaded through RLSpoolBlock. Every
// band is then rendered and every object locked and released.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "comsvc/cs_memory.h"
#include "engine/dev_cont.h"
#include "fuzz/fuzz_files.h"
#include "platform/win/lfile.h"
#include "platform/win/text.h"
#include "render/rendpipe.h"
#include "render/rl_page_link.h"
#include "render/rl_store.h"

namespace {

const std::string& Dir() {
  static const fuzz::ScratchDir dir("fuzz-render-store-");
  return dir.path();
}

class LayerPage final : public RLPageLink {
 public:
  RLDEVICE* BlackList() override { return store; }
  RLDEVICE* ColourList() override { return nullptr; }
  void AddRecordLength(uint32_t) override {}
  RLDEVICE* store = nullptr;
};

void SetSpillName(DeviceContext& dc, const std::string& path) {
  const std::u16string name = win::FromUtf8(path);
  for (size_t i = 0; i < name.size() && i + 1 < std::size(dc.spillFileName); ++i) dc.spillFileName[i] = name[i];
}

void Exercise(RLDEVICE* store) {
  for (uint16_t b = 1; b <= store->bandCount; ++b) {
    RLRenderRPL(store, b, nullptr, 0, 0xFFFF);
    if (b % 2) RLFreeRPL(store, b);
  }
  for (RPLOBJCHUNK* c = store->chunks; c; c = c->next)
    for (uint32_t i = 0; i < kRLChunkIds; ++i)
      if (c->slots[i].flags & kSlotPresent) {
        RLLockObject(store, c->firstId + i);
        RLUnlockObject(store, c->firstId + i);
      }
  RLReclaim(store, 0xFFFFFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0], cut = data[1];
  data += 2;
  size -= 2;

  CSMemCollection general;
  // A small budget packs blocks into the arena and makes reclaim work.
  CSMemCollection render_list((mode & 2) ? 0x20000 : 1000000);
  LayerPage page;
  RLJobHead head{2, &page};
  DeviceContext dc;
  dc.callerWord = 1;
  dc.pool1 = &general;
  dc.pool2 = &render_list;
  dc.jobData = &head;
  const std::string spill = Dir() + "/spill";
  SetSpillName(dc, spill);

  PAGESTUFFtag layer{};
  layer.bandCount = 1 + (mode >> 4);
  layer.bandHeight = 100;
  layer.lastBandHeight = 100;
  layer.pageLength = static_cast<uint16_t>(100 * layer.bandCount);
  layer.pageWidth = 800;
  layer.layer = 1;
  layer.flags = (mode & 4) ? kLayerKeepLists : 0;

  auto store = std::make_unique<RLDEVICE>();
  if (RLOpenPage(store.get(), &layer, kRenderMono, nullptr, &dc) != 0) return 0;
  page.store = store.get();

  if (mode & 1) {
    // A saved layer: the bytes are the file, the trailer at its end.
    fuzz::WriteInput(spill, data, size);
    dc.spillHandle = win::_lopen(spill.c_str(), win::OF_READWRITE);
    dc.spillLength = static_cast<uint32_t>(size);
    const size_t trailer = 10 + 6 * size_t{layer.bandCount};
    if (size >= trailer) RLSpoolBlock(store.get(), data + size - trailer, static_cast<uint16_t>(trailer), 0);
  } else {
    dc.spillHandle = win::OpenFile(spill.c_str(), win::OF_CREATE | win::OF_READWRITE);
    dc.spillLength = 0;
    // Pieces of 1 to 256 bytes, their lengths drawn from the cut byte.
    uint32_t state = cut * 2654435761u + 1;
    size_t at = 0;
    while (at < size) {
      state = state * 1103515245u + 12345u;
      const size_t n = cut == 0 ? size - at : std::min<size_t>(size - at, 1 + (state >> 16) % 256);
      const uint32_t available = static_cast<uint32_t>(render_list.BytesLeft());
      if (RLWriteBlock(store.get(), data + at, static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)), available) != 0)
        break;
      at += std::min<size_t>(n, 0xFFFF);
    }
  }
  Exercise(store.get());
  RLClosePage(store.get(), &dc);
  if (dc.spillHandle > 0) win::_lclose(dc.spillHandle);
  return 0;
}
