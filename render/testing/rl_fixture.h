#pragma once
// A recording context for tests: both pipeline pools (the render-list one
// with a budget the test sets), a job head whose current page is a fake
// page link, a spill file in the test's root and, on request, a real
// front-end spool file.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "comsvc/cs_memory.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "platform/testing/root_fixture.h"
#include "render/rendpipe.h"
#include "render/rl_page_link.h"
#include "render/page_recorder.h"
#include "render/rl_store.h"

class SpoolFile;

namespace rptest {

class FakePage final : public RLPageLink {
 public:
  RLDEVICE* BlackList() override { return black; }
  RLDEVICE* ColourList() override { return colour; }
  void AddRecordLength(uint32_t bytes) override { recordLength += bytes; }

  RLDEVICE* black = nullptr;
  RLDEVICE* colour = nullptr;
  uint32_t recordLength = 0;
};

// A layer description of bands of band_height rows, the last one
// last_height rows, width columns wide.
PAGESTUFFtag Layer(uint16_t bands, uint16_t band_height, uint16_t last_height, int16_t width = 800,
                   uint8_t layer = 1, uint8_t flags = 0);

// What a store holds, read without changing it: each band's list and each
// object, from memory or from its disk copy.
struct StoreImage {
  std::map<uint16_t, std::vector<uint8_t>> bands;
  std::map<uint32_t, std::vector<uint8_t>> objects;
  bool operator==(const StoreImage&) const = default;
};
StoreImage Snapshot(RLDEVICE* store);

class RenderTest : public testing_support::RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the render-list pool by one of budget bytes; only before any
  // block was taken from it.
  void SetBudget(int32_t budget);
  // Creates the spill file (empty, recorded length 0) in the test's root.
  void OpenSpill();
  std::string SpillPath() const;
  // Makes a front-end spool file and has the context save pages into it.
  SpoolFile* OpenSpoolFile();
  // Ends the front end's writing and reads the same file back as the
  // back-end pass does: the spool file serves as the spill file.
  SpoolFile* ReopenForBackEnd();
  // Opens a store for layer 1 or 2 of the page and names it in the fake
  // page; it is closed at tear-down.
  RLDEVICE* OpenStore(const PAGESTUFFtag& layer, uint32_t render_type = kRenderMono);

  // A store and a recorder on one layer of the page; CloseRecorder ends the
  // recording and answers what the store received.
  RBDEVICE* OpenRecorder(const PAGESTUFFtag& layer, uint32_t render_type = kRenderMono);
  StoreImage CloseRecorder();
  // The band list of a band in the image, disassembled ("" when none).
  static std::string BandText(const StoreImage& image, uint16_t band);

  // Feeds bytes to the store in pieces that end at the given offsets.
  int32_t Feed(RLDEVICE* store, const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts = {});

  DeviceContext dc;
  FakePage page;
  RLJobHead head{2, &page};
  std::unique_ptr<CSMemCollection> general, renderList;

  RBDEVICE recorder{};
  // A mono band bitmap of 800 x 100 pixels for RLRenderRPL.
  DEVBITMAP* Band();
  // The black pixels (column, row) of the black layer's first `bands` bands
  // of 100 rows, played into Band().
  std::set<std::pair<int, int>> Ink(uint16_t bands);

 private:
  DEVBITMAP band_{};
  std::vector<uint8_t> bandPixels_;
  RLDEVICE* recorderStore_ = nullptr;
  std::vector<std::unique_ptr<RLDEVICE>> stores_;
  std::deque<PAGESTUFFtag> layers_;
  SpoolFile* spoolFile_ = nullptr;
};

}  // namespace rptest
