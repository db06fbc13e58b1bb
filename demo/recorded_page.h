#pragma once
// The two layers of a page recorded into render lists by RENDPIPE (colour
// and black), kept in memory or in a spill file in the runtime root, and
// played back band by band into the band bitmaps the engine takes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "render/rendpipe.h"
#include "render/rl_page_link.h"

namespace demo {

// One layer's geometry: device pixels, rows per band, the render type.
struct LayerShape {
  uint16_t width = 0;
  uint16_t rows = 0;
  uint16_t bandRows = 0;
  uint16_t resolution = 300;
  uint32_t renderType = kRenderMono;
  bool recorded = true;  // false: the layer's blocks are written to its store directly
  bool keepLists = false;  // the lists stay after playing, so the page can be played again
};

class RecordedPage final : public RLPageLink {
 public:
  // The context is the job's: its memory pools hold the lists, and unless
  // `spill` is false a spill file is made in the runtime root for the
  // lists that outgrow them.
  explicit RecordedPage(DeviceContext* dc, bool spill = true) : dc_(dc), spill_(spill) {}
  ~RecordedPage();
  RecordedPage(const RecordedPage&) = delete;
  RecordedPage& operator=(const RecordedPage&) = delete;

  // Opens both layers' stores and recorders. Both layers have the same
  // number of bands.
  bool Open(const LayerShape& colour, const LayerShape& black, std::string* error);
  RBDEVICE* colour() { return colour_.recorder; }
  RBDEVICE* black() { return black_.recorder; }
  // The layers' stores, for blocks written directly.
  RLDEVICE* colourStore() { return ColourList(); }
  RLDEVICE* blackStore() { return BlackList(); }
  // Ends the recording of both layers.
  bool EndRecording(std::string* error);
  uint16_t bands() const { return colour_.page.bandCount; }
  // Refills each band bitmap white and plays band (0-based) of its layer
  // into it; a null bitmap skips that layer. The colour band is the
  // context's colour band while it is played, as renderer modules draw
  // into that.
  bool Render(uint16_t band, BITMAP_OBJ* colour, BITMAP_OBJ* black, std::string* error);

  RLDEVICE* BlackList() override { return black_.storeOpen ? black_.store : nullptr; }
  RLDEVICE* ColourList() override { return colour_.storeOpen ? colour_.store : nullptr; }
  void AddRecordLength(uint32_t) override {}

 private:
  // A layer's description, its store and its recorder, the last two in
  // storage of the sizes RENDPIPE answers.
  struct Layer {
    PAGESTUFFtag page{};
    std::unique_ptr<std::max_align_t[]> storage;
    RLDEVICE* store = nullptr;
    RBDEVICE* recorder = nullptr;
    bool storeOpen = false, recording = false;
  };
  bool OpenLayer(const LayerShape& shape, uint8_t number, uint16_t bands, Layer* layer, std::string* error);
  bool RenderLayer(Layer& layer, uint16_t band, BITMAP_OBJ* bitmap, std::string* error);
  void Close();

  DeviceContext* dc_;
  RLJobHead head_{2, this};
  void* savedJobData_ = nullptr;
  bool spill_;
  bool linked_ = false, ownSpill_ = false;
  Layer colour_, black_;
};

}  // namespace demo
