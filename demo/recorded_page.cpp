/*
 * Records a page's colour and black layers into render lists and plays them back band by band.
 * Open shapes both layers, links this page into the context's job data and opens each store and
 * recorder; EndRecording closes the recorders, Render replays one band, and Close gives everything
 * back. Both layers work on the one context, so its job data, spill file and colour band are
 * borrowed and must be restored.
 */
#include "demo/recorded_page.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/win/held_folder.h"
#include "platform/win/lfile.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace demo {

namespace {

std::string Failed(const char* what, int32_t status) {
  return std::string(what) + " failed (status " + std::to_string(status) + ")";
}

}  // namespace

RecordedPage::~RecordedPage() { Close(); }

bool RecordedPage::OpenLayer(const LayerShape& shape, uint8_t number, uint16_t bands, Layer* layer,
                             std::string* error) {
  PAGESTUFFtag& p = layer->page;
  p = PAGESTUFFtag{};
  p.xRes = p.yRes = p.drawXRes = p.drawYRes = static_cast<int16_t>(shape.resolution);
  p.scale = 100;
  p.pageWidth = p.printableWidth = static_cast<int16_t>(shape.width);
  p.pageLength = shape.rows;
  p.printableLength = static_cast<int16_t>(shape.rows);
  p.bandCount = bands;
  p.bandHeight = shape.bandRows;
  // The rows the full bands leave over: 1000 rows in bands of 64 make 16 bands, the last with 1000
  // - 15 * 64 = 40 rows. An exact multiple gives a full last band.
  p.lastBandHeight = static_cast<uint16_t>(shape.rows - (bands - 1) * shape.bandRows);
  p.layer = number;
  p.flags = shape.keepLists ? kLayerKeepLists : 0;
  // Called without storage, both open calls answer the bytes they need. Each size is rounded up to
  // whole max_align_t units, so the recorder, placed behind the store in one allocation, starts
  // aligned.
  const size_t store_size = static_cast<size_t>(RLOpenPage(nullptr, nullptr, 0, nullptr, nullptr));
  const size_t recorder_size = static_cast<size_t>(RBOpenPage(nullptr, nullptr, 0, nullptr, nullptr));
  const size_t unit = sizeof(std::max_align_t);
  const size_t store_units = (store_size + unit - 1) / unit;
  layer->storage = std::make_unique<std::max_align_t[]>(store_units + (recorder_size + unit - 1) / unit);
  layer->store = reinterpret_cast<RLDEVICE*>(layer->storage.get());
  layer->recorder = reinterpret_cast<RBDEVICE*>(layer->storage.get() + store_units);
  if (const int32_t st = RLOpenPage(layer->store, &p, shape.renderType, nullptr, dc_); st != 0) {
    *error = Failed(number == 2 ? "opening the colour layer's render lists" : "opening the black layer's render lists",
                    st);
    return false;
  }
  // Set before the recorder is tried, so that Close still closes this store if the recorder fails
  // to open.
  layer->storeOpen = true;
  if (!shape.recorded) return true;
  if (const int32_t st = RBOpenPage(layer->recorder, &p, shape.renderType, nullptr, dc_); st < 0) {
    *error = Failed(number == 2 ? "recording the colour layer" : "recording the black layer", st);
    return false;
  }
  layer->recording = true;
  return true;
}

bool RecordedPage::Open(const LayerShape& colour, const LayerShape& black, std::string* error) {
  // A second Open first gives back what the earlier page holds; on a fresh object this does
  // nothing.
  Close();
  if (colour.bandRows == 0 || black.bandRows == 0 || colour.rows == 0 || black.rows == 0) {
    *error = "a layer of the page has no rows";
    return false;
  }
  // Rounded up, so a partial band counts: 1000 colour rows by 64 give 1063 / 64 = 16, and 2000
  // black rows by 128 give 2127 / 128 = 16, which match.
  const uint16_t bands = static_cast<uint16_t>((colour.rows + colour.bandRows - 1) / colour.bandRows);
  if (bands != (black.rows + black.bandRows - 1) / black.bandRows) {
    *error = "the black and the colour layer are cut into different numbers of bands";
    return false;
  }
  // Lists that outgrow the context's memory go to a spill file of this
  // page's own in the runtime root.
  if (spill_ && dc_->spillFileName[0] == 0) {
    char name[64];
    // The process id and this object's address keep the names of pages open at the same time
    // apart.
    std::snprintf(name, sizeof name, "rendpipe-%d-%p.spl", static_cast<int>(::getpid()), static_cast<void*>(this));
    std::u16string path = win::FromUtf8((win::SpoolDir() / name).string());
    // Only this process reads the name: a spool folder whose own path is
    // too long is reached through a descriptor it holds.
    if (path.size() >= std::size(dc_->spillFileName)) {
      const std::string held = win::HeldFolderPath(win::SpoolDir());
      path = held.empty() ? std::u16string() : win::FromUtf8(held + "/" + name);
    }
    if (path.empty() || path.size() >= std::size(dc_->spillFileName)) {
      *error = "the spill file's path below " + win::SpoolDir().string() + " is too long";
      return false;
    }
    const std::string file = win::ToUtf8(path);
    dc_->spillHandle = win::OpenFile(file.c_str(), win::OF_CREATE | win::OF_READWRITE);
    if (dc_->spillHandle <= 0) {
      *error = "cannot make the spill file " + file;
      return false;
    }
    std::copy(path.begin(), path.end(), dc_->spillFileName);
    dc_->spillLength = 0;
    ownSpill_ = true;
  }
  // Kept for Close to put back. If a layer fails to open below, nothing is undone here; the
  // destructor or the next Open does it through Close.
  savedJobData_ = dc_->jobData;
  dc_->jobData = &head_;
  linked_ = true;
  return OpenLayer(colour, 2, bands, &colour_, error) && OpenLayer(black, 1, bands, &black_, error);
}

bool RecordedPage::EndRecording(std::string* error) {
  int32_t status = 0;
  for (Layer* l : {&colour_, &black_}) {
    if (!l->recording) continue;
    // Cleared first, so the later call from Close does not close the recorder twice. A failure
    // does not stop the loop: both recorders are closed and the first bad status is reported.
    l->recording = false;
    if (const int32_t st = RBClosePage(l->recorder, dc_); st < 0 && status == 0) status = st;
  }
  if (status < 0) *error = Failed("recording the page", status);
  return status >= 0;
}

bool RecordedPage::RenderLayer(Layer& layer, uint16_t band, BITMAP_OBJ* object, std::string* error) {
  if (!object) return true;
  DEVBITMAP* bitmap = object->header;
  std::memset(bitmap->bits, 0xFF, size_t{bitmap->widthBytes} * bitmap->planes * bitmap->height);
  const PAGESTUFFtag& p = layer.page;
  const uint16_t rows = band + 1 == p.bandCount ? p.lastBandHeight : p.bandHeight;
  BITMAP_OBJ* const kept = dc_->colourBand;
  if (p.layer == 2) dc_->colourBand = object;
  // The store counts bands from 1, and the last argument is a row index, not a count: a last band
  // of 40 rows in a 64-row bitmap passes 39.
  const int32_t st = RLRenderRPL(layer.store, static_cast<uint16_t>(band + 1), bitmap, 0,
                                 static_cast<uint16_t>(std::min(rows, bitmap->height) - 1));
  dc_->colourBand = kept;
  object->SetRow(0);
  if (st < 0) {
    *error = Failed(layer.page.layer == 2 ? "playing the colour layer's band" : "playing the black layer's band", st) +
             " at band " + std::to_string(band + 1);
    return false;
  }
  // Without the keep flag a band can be played only once, as its list is freed here. A failed band
  // returns earlier and keeps its list.
  if (!(p.flags & kLayerKeepLists)) RLFreeRPL(layer.store, static_cast<uint16_t>(band + 1));
  return true;
}

bool RecordedPage::Render(uint16_t band, BITMAP_OBJ* colour, BITMAP_OBJ* black, std::string* error) {
  if (!colour_.storeOpen || !black_.storeOpen || band >= bands()) {
    *error = "band " + std::to_string(band + 1) + " is not on the recorded page";
    return false;
  }
  return RenderLayer(colour_, band, colour, error) && RenderLayer(black_, band, black, error);
}

void RecordedPage::Close() {
  std::string ignored;
  // Recorders are closed before the stores they were opened beside; a failure here has nobody to
  // be reported to.
  EndRecording(&ignored);
  for (Layer* l : {&colour_, &black_}) {
    if (l->storeOpen) RLClosePage(l->store, dc_);
    l->storeOpen = false;
  }
  // Only a spill file that Open made is closed and deleted, and only after the stores are closed.
  // Emptying the name lets a later Open make a new one.
  if (ownSpill_) {
    if (dc_->spillHandle > 0) win::_lclose(dc_->spillHandle);
    std::error_code ec;
    std::filesystem::remove(win::ToUtf8(dc_->spillFileName), ec);
    std::fill(std::begin(dc_->spillFileName), std::end(dc_->spillFileName), u'\0');
    dc_->spillHandle = win::HFILE_ERROR;
    dc_->spillLength = 0;
    ownSpill_ = false;
  }
  if (linked_) dc_->jobData = savedJobData_;
  linked_ = false;
}

}  // namespace demo
