/*
 * Gives render tests a device context with two memory pools and a job head, and opens stores,
 * recorders, spill files and spool files on it. SetUp links the parts through raw pointers in dc,
 * and the stores, the recorder and the files all work against that one context. A test opens a
 * store or a recorder, feeds or draws into it, then reads the outcome back as bytes through
 * Snapshot or as pixels through Ink. TearDown closes what is still open, the recorder first and
 * the files last.
 */
#include "render/testing/rl_fixture.h"

#include <algorithm>

#include "engine/spoolfil.h"
#include "platform/win/held_folder.h"
#include "platform/win/lfile.h"
#include "platform/win/text.h"
#include "render/rbpastub.h"
#include "render/page_recorder.h"
#include "render/rl_bytes.h"
#include "render/testing/rl_disasm.h"

namespace rptest {

PAGESTUFFtag Layer(uint16_t bands, uint16_t band_height, uint16_t last_height, int16_t width, uint8_t layer,
                   uint8_t flags) {
  PAGESTUFFtag p{};
  p.xRes = p.yRes = 600;
  p.drawXRes = p.drawYRes = 600;
  p.scale = 100;
  // Three bands of 100 rows with a last one of 50 give 2 x 100 + 50 = 250 rows.
  p.pageLength = static_cast<uint16_t>((bands - 1) * band_height + last_height);
  p.pageWidth = width;
  p.printableWidth = width;
  p.printableLength = static_cast<int16_t>(p.pageLength);
  p.bandCount = bands;
  p.bandHeight = band_height;
  p.lastBandHeight = last_height;
  p.layer = layer;
  p.flags = flags;
  return p;
}

namespace {

// A copy in memory wins over one on disk. Disk offsets are stored complemented, so 0 can mean none
// while file position 0 is stored as 0xFFFFFFFF.
std::vector<uint8_t> Copy(DeviceContext* dc, uint8_t* pointer, uint32_t disk, uint32_t size) {
  std::vector<uint8_t> b(size);
  if (pointer) {
    std::copy(pointer, pointer + size, b.begin());
  } else if (disk && dc->spillHandle > 0) {
    // Read the file directly, so that a failed read changes nothing.
    if (win::_llseek(dc->spillHandle, static_cast<int32_t>(~disk), win::FILE_BEGIN) < 0 ||
        win::_lread(dc->spillHandle, b.data(), size) != size)
      b.clear();
  } else {
    b.clear();
  }
  return b;
}

}  // namespace

// Bands are keyed from 0, objects by firstId plus slot. A block that cannot be read still gets an
// entry, an empty one, which tells it from a block the store does not hold.
StoreImage Snapshot(RLDEVICE* store) {
  StoreImage image;
  for (uint16_t i = 0; i < store->bandCount; ++i) {
    const RPLBANDSLOT& s = store->bands[i];
    if (s.pointer || s.diskOffset) image.bands[i] = Copy(store->context, s.pointer, s.diskOffset, s.size);
  }
  for (RPLOBJCHUNK* c = store->chunks; c; c = c->next)
    for (uint32_t i = 0; i < kRLChunkIds; ++i) {
      const RPLOBJSLOT& s = c->slots[i];
      if (s.flags & kSlotPresent) image.objects[c->firstId + i] = Copy(store->context, s.pointer, s.diskOffset, s.size);
    }
  return image;
}

void RenderTest::SetUp() {
  RootTest::SetUp();
  general = std::make_unique<CSMemCollection>();
  renderList = std::make_unique<CSMemCollection>(1000000);
  dc.callerWord = 1;
  dc.sizeMark = kDCStoredSize;
  dc.pool1 = general.get();
  dc.pool2 = renderList.get();
  dc.jobData = &head;
  // HFILE_ERROR is negative, so the "> 0" tests on the handle read it as no file.
  dc.spillHandle = win::HFILE_ERROR;
}

void RenderTest::TearDown() {
  if (recorder.recorder) RBClosePage(&recorder, &dc);
  for (auto& s : stores_) RLClosePage(s.get(), s->context ? s->context : &dc);
  stores_.clear();
  // After ReopenForBackEnd the spill handle belongs to the spool file; closing it here as well
  // would close it twice.
  if (dc.spillHandle > 0 && !(spoolFile_ && spoolFile_->Handle() == dc.spillHandle)) win::_lclose(dc.spillHandle);
  if (spoolFile_) SFDestroySpoolFileObject(spoolFile_);
  RootTest::TearDown();
}

void RenderTest::SetBudget(int32_t budget) {
  ASSERT_EQ(renderList->InUse(), 0) << "the budget is set before blocks are taken";
  renderList = std::make_unique<CSMemCollection>(budget);
  // dc holds a raw pointer to the pool just destroyed, so it must be set anew.
  dc.pool2 = renderList.get();
}

std::string RenderTest::SpillPath() const { return (root() / "spill.tmp").string(); }

void RenderTest::OpenSpill() {
  // Named as the driver names it: through a folder this process holds when
  // the root's own path is too long for the field.
  std::u16string name = win::FromUtf8(SpillPath());
  // A name that exactly fills the field also counts as too long, since the closing zero needs a
  // place.
  if (name.size() >= std::size(dc.spillFileName))
    name = win::FromUtf8(win::HeldFolderPath(root()) + "/spill.tmp");
  ASSERT_LT(name.size(), std::size(dc.spillFileName));
  std::fill(std::begin(dc.spillFileName), std::end(dc.spillFileName), u'\0');
  std::copy(name.begin(), name.end(), dc.spillFileName);
  if (dc.spillHandle > 0) win::_lclose(dc.spillHandle);
  dc.spillHandle = win::OpenFile(SpillPath().c_str(), win::OF_CREATE | win::OF_READWRITE);
  ASSERT_GT(dc.spillHandle, 0);
  dc.spillLength = 0;
}

SpoolFile* RenderTest::OpenSpoolFile() {
  EXPECT_EQ(SFCreateFrontEndSpoolFile(&dc, &spoolFile_, 1, u"Printer", u"LPT1", u"Document", 0, 1, nullptr), 0);
  dc.spoolFile = spoolFile_;
  dc.savePages = 1;
  return spoolFile_;
}

SpoolFile* RenderTest::ReopenForBackEnd() {
  if (!spoolFile_) return nullptr;
  // The name is copied because the object that holds it is destroyed on the next line.
  const std::u16string name = spoolFile_->FileName();
  SFDestroySpoolFileObject(spoolFile_);
  spoolFile_ = nullptr;
  EXPECT_EQ(SFCreateBackEndSpoolFile(&spoolFile_, name.c_str()), 0);
  dc.spoolFile = spoolFile_;
  dc.savePages = 0;
  dc.spillHandle = spoolFile_->Handle();
  dc.spillLength = static_cast<uint32_t>(SFGetSize(spoolFile_));
  return spoolFile_;
}

RLDEVICE* RenderTest::OpenStore(const PAGESTUFFtag& layer, uint32_t render_type) {
  // A deque keeps its elements in place when it grows at the end, so the layer address given to
  // RLOpenPage stays valid as more layers are opened.
  layers_.push_back(layer);
  auto store = std::make_unique<RLDEVICE>();
  const int32_t st = RLOpenPage(store.get(), &layers_.back(), render_type, nullptr, &dc);
  EXPECT_EQ(st, 0);
  if (st != 0) return nullptr;
  RLDEVICE* s = store.get();
  (layer.layer == 2 ? page.colour : page.black) = s;
  stores_.push_back(std::move(store));
  return s;
}

// 800 pixels at one bit each take 100 bytes a row. Each call resets the same buffer to ones, which
// Ink reads as white, so an earlier band's pixels are lost.
DEVBITMAP* RenderTest::Band() {
  bandPixels_.assign(100 * 100, 0xFF);
  band_ = DEVBITMAP{};
  band_.width = 800, band_.height = 100, band_.widthBytes = 100, band_.planes = 1, band_.bitsPixel = 1;
  band_.bits = bandPixels_.data();
  return &band_;
}

// RLRenderRPL is given bands from 1, unlike the keys of a StoreImage. Column 10 of row 5 in band 2
// is read from byte 501, bit 5, and becomes the pixel (10, 105).
std::set<std::pair<int, int>> RenderTest::Ink(uint16_t bands) {
  std::set<std::pair<int, int>> ink;
  for (uint16_t band = 1; band <= bands; ++band) {
    DEVBITMAP* bitmap = Band();
    EXPECT_GE(RLRenderRPL(page.black, band, bitmap, 0, 99), 0) << band;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 800; ++x)
        if (!((bitmap->bits[y * 100 + x / 8] >> (7 - x % 8)) & 1)) ink.insert({x, (band - 1) * 100 + y});
  }
  return ink;
}

RBDEVICE* RenderTest::OpenRecorder(const PAGESTUFFtag& layer, uint32_t render_type) {
  if (recorder.recorder) RBClosePage(&recorder, &dc);
  recorderStore_ = OpenStore(layer, render_type);
  layers_.push_back(layer);
  recorder = RBDEVICE{};
  EXPECT_EQ(RBOpenPage(&recorder, &layers_.back(), render_type, nullptr, &dc), 0);
  return &recorder;
}

StoreImage RenderTest::CloseRecorder() {
  // Compared with lastError and not with 0, so a recording that met an error can be closed here
  // too.
  EXPECT_EQ(RBClosePage(&recorder, &dc), dc.lastError);
  return recorderStore_ ? Snapshot(recorderStore_) : StoreImage{};
}

std::string RenderTest::BandText(const StoreImage& image, uint16_t band) {
  auto it = image.bands.find(band);
  return it == image.bands.end() ? "" : DisassembleBandBlock(it->second);
}

int32_t RenderTest::Feed(RLDEVICE* store, const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts) {
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    // A cut past the end is clipped, and one at or before the current position feeds nothing.
    end = std::min(end, bytes.size());
    while (from < end) {
      // The length parameter has 16 bits, so 70000 bytes without cuts go in as 65535 and 4465. The
      // free space is read again for each piece, since the one before may have used some.
      const size_t n = std::min<size_t>(end - from, 0xFFFF);
      const uint32_t available = static_cast<uint32_t>(std::max(0, dc.pool2->BytesLeft()));
      if (int32_t st = RLWriteBlock(store, bytes.data() + from, static_cast<uint16_t>(n), available)) return st;
      from += n;
    }
  }
  return 0;
}

}  // namespace rptest
