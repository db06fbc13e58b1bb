#pragma once
// A page of the band renderer for a benchmark: both pipeline pools, a job
// whose page records into one store (the black layer's), and that store
// opened for `bands` bands of `rows` rows, `width` dots wide. Blocks are
// written into it, bands played from it, and it closes with the page.
#include <cstdint>
#include <memory>
#include <vector>

#include "comsvc/cs_memory.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "render/rendpipe.h"
#include "render/rl_page_link.h"
#include "render/rl_store.h"

namespace bench {

class BandPage final : public RLPageLink {
 public:
  BandPage(uint16_t bands, uint16_t rows, uint16_t width, uint32_t render_type) {
    dc_.callerWord = 1;
    dc_.pool1 = &general_;
    dc_.pool2 = &lists_;
    dc_.jobData = &head_;
    PAGESTUFFtag layer{};
    layer.bandCount = bands;
    layer.bandHeight = rows;
    layer.lastBandHeight = rows;
    layer.pageLength = bands * rows;
    layer.pageWidth = width;
    layer.layer = 1;
    open_ = RLOpenPage(store_.get(), &layer, render_type, nullptr, &dc_) == 0;
  }
  ~BandPage() {
    if (open_) RLClosePage(store_.get(), &dc_);
  }
  BandPage(const BandPage&) = delete;
  BandPage& operator=(const BandPage&) = delete;

  // False when the page could not be opened.
  bool open() const { return open_; }
  void Write(const std::vector<uint8_t>& block) {
    RLWriteBlock(store_.get(), block.data(), static_cast<uint16_t>(block.size()), 1000000);
  }
  RLDEVICE* store() { return store_.get(); }

  RLDEVICE* BlackList() override { return store_.get(); }
  RLDEVICE* ColourList() override { return nullptr; }
  void AddRecordLength(uint32_t) override {}

 private:
  CSMemCollection general_, lists_{1000000};
  RLJobHead head_{2, this};
  DeviceContext dc_;
  std::unique_ptr<RLDEVICE> store_ = std::make_unique<RLDEVICE>();
  bool open_ = false;
};

}  // namespace bench
