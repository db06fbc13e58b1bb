/*
 * Reduces a rendered page, band by band, to a 24-bit bottom-up bitmap by averaging source pixels,
 * and moves the result between memory and a bitmap file. BeginLayers fixes the output size and the
 * column map; the bands then feed running sums per layer, and a finished output row is merged into
 * bits shared by the layers. Bands must arrive in page order, since the row position is only
 * counted, never passed in. After the last band the picture becomes readable; EndPage can swap it
 * for its file and Load brings it back. The state, guarded by the image's mutex, decides which of
 * these steps act.
 */
#include "gfxdrv/preview_image.h"

#include <algorithm>
#include <cstring>

#include "engine/common/bitmap_obj.h"
#include "gfxdrv/preview_window.h"
#include "platform/win/le_bytes.h"
#include "platform/win/lfile.h"
#include "platform/win/root.h"
#include "platform/win/temp_file.h"
#include "platform/win/text.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
// The file header and the 40-byte info header come first, so the pixels start at byte 54.
constexpr uint32_t kDataOffset = kFileHeaderBytes + 40;

// Guards g_folder alone. WriteFile takes it while the image's own lock is held, so code holding
// this one must not go on to take an image's lock.
std::mutex g_folder_lock;
std::u16string g_folder;  // empty: the runtime root's spool folder

std::u16string ImageFolder() {
  std::lock_guard hold(g_folder_lock);
  return g_folder.empty() ? win::FromUtf8(win::SpoolDir().string()) : g_folder;
}

// Bitmap rows are padded to a multiple of 4 bytes: width 5 gives (15 + 3) & ~3 = 16, one byte of
// padding.
uint32_t RowBytes(uint32_t width) { return (3 * width + 3) & ~3u; }

// Reads or writes exactly `count` bytes in pieces of at most kFilePiece.
template <typename Io, typename Ptr>
bool InPieces(Io io, win::HFILE file, Ptr data, size_t count) {
  // With pieces of 0x8000, 70000 bytes go as 32768, 32768 and 4464. A short count or an error
  // value differs from the piece asked for and fails the whole transfer; a count of 0 succeeds
  // without a call.
  for (size_t done = 0; done < count;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count - done, ReducedPageImage::kFilePiece));
    if (io(file, data + done, piece) != piece) return false;
    done += piece;
  }
  return true;
}

}  // namespace

// One layer's reduction: which output column each source column feeds,
// how many source pixels each output pixel sums, and the sums of the
// output row being collected.
struct ReducedPageImage::LayerBuild {
  PreviewLayer layer;
  uint32_t sourceRows = 0;      // rows of the whole page
  // Counted per layer, because the two layers may differ in height and so reach the same output
  // row after different numbers of source rows.
  uint32_t rowsDone = 0;        // source rows consumed
  uint32_t rowsCollected = 0;   // source rows in the sums
  uint16_t outRow = 0;          // the output row being collected
  std::vector<uint16_t> columnOf;      // per source column
  // Times rowsCollected this is the number of pixels in a sum, the divisor EmitRow uses.
  std::vector<uint16_t> columnsIn;     // per output column
  std::vector<uint32_t> red, green, blue;
};

struct ReducedPageImage::Build {
  uint16_t bandCount = 0, bandsDone = 0;
  bool grey = false;
  // Borrowed, not copied: the caller's table must stay valid until the page's last band has been
  // added.
  const uint32_t* palette = nullptr;
  uint16_t width = 0, height = 0;
  std::array<LayerBuild, 2> layers;  // colour, black
};

ReducedPageImage::ReducedPageImage(PreviewWindow* owner) : owner_(owner) {}

ReducedPageImage::~ReducedPageImage() {
  // file_ stays empty until WriteFile has obtained a name, so an image that was never stored
  // deletes nothing.
  if (!file_.empty()) win::OpenFile(file_.c_str(), win::OF_DELETE);
}

void ReducedPageImage::SetFileFolder(const std::u16string& folder) {
  std::lock_guard hold(g_folder_lock);
  // An image that already has a file keeps it; the new folder counts only for images that still
  // need a name.
  g_folder = folder;
}

void ReducedPageImage::SetOutputLimit(uint16_t width, uint16_t height) {
  std::lock_guard hold(lock_);
  // BeginLayers reads the limit once, so a change during a page takes effect with the next one.
  limitWidth_ = width, limitHeight_ = height;
}

void ReducedPageImage::SetPlacement(const PreviewPlacement& placement) {
  std::lock_guard hold(lock_);
  placement_ = placement;
  // The scaled size doubles as the output limit, so the placement has to be set before BeginPage.
  // A scaled size of 0 makes BeginLayers return without building.
  limitWidth_ = placement.scaledWidth, limitHeight_ = placement.scaledHeight;
}

PreviewPlacement ReducedPageImage::Placement() const {
  std::lock_guard hold(lock_);
  return placement_;
}

void ReducedPageImage::MarkBlank() {
  std::lock_guard hold(lock_);
  // With the build record gone, bands that still arrive are ignored and cannot turn the blank page
  // into a picture.
  build_.reset();
  state_ = PreviewImageState::Blank;
}

void ReducedPageImage::BeginPage(uint16_t bands, bool colour, uint16_t colour_bits, uint16_t colour_height,
                                 uint16_t colour_last, uint16_t colour_width, bool black, uint16_t black_bits,
                                 uint16_t black_height, uint16_t black_last, uint16_t black_width, bool grey,
                                 const uint32_t* palette) {
  BeginLayers(bands, {colour, colour_bits, colour_height, colour_last, colour_width},
              {black, black_bits, black_height, black_last, black_width}, grey, palette);
}

void ReducedPageImage::BeginLayers(uint16_t band_count, const PreviewLayer& colour, const PreviewLayer& black,
                                   bool grey, const uint32_t* palette) {
  std::lock_guard hold(lock_);
  // Returning here or at the size check below leaves the previous state, header and bits as they
  // were; AddBand then works only if an earlier build is still open.
  if (limitWidth_ == 0 || limitHeight_ == 0 || band_count == 0) return;
  auto b = std::make_unique<Build>();
  b->bandCount = band_count, b->grey = grey, b->palette = palette;
  uint32_t width = limitWidth_, height = limitHeight_;
  const PreviewLayer* given[2] = {&colour, &black};
  for (int i = 0; i < 2; ++i) {
    LayerBuild& l = b->layers[i];
    l.layer = *given[i];
    if (!l.layer.present) continue;
    // All bands but the last have the full height: 4 bands of 256 rows with a last one of 100 make
    // 3 * 256 + 100 = 868.
    l.sourceRows = uint32_t(band_count - 1) * l.layer.bandHeight + l.layer.lastBandHeight;
    // The picture is never larger than a present layer, so pixels are only merged, never repeated,
    // and each output column gets at least one source column.
    width = std::min<uint32_t>(width, l.layer.width);
    height = std::min<uint32_t>(height, l.sourceRows);
  }
  if (width == 0 || height == 0) return;
  b->width = static_cast<uint16_t>(width), b->height = static_cast<uint16_t>(height);
  for (LayerBuild& l : b->layers) {
    if (!l.layer.present) continue;
    // Source columns spread evenly over the output columns.
    l.columnOf.resize(l.layer.width);
    l.columnsIn.assign(width, 0);
    for (uint32_t c = 0; c < l.layer.width; ++c) {
      // Seven source columns on three output columns map to 0 0 0 1 1 2 2, which makes columnsIn
      // 3, 2, 2. The 64-bit product is divided last to keep the spread even.
      l.columnOf[c] = static_cast<uint16_t>(uint64_t(c) * width / l.layer.width);
      ++l.columnsIn[l.columnOf[c]];
    }
    l.red.assign(width, 0), l.green.assign(width, 0), l.blue.assign(width, 0);
  }
  info_ = ui::BITMAPINFOHEADER{};
  info_.biBitCount = 24;
  info_.biWidth = static_cast<int32_t>(width), info_.biHeight = static_cast<int32_t>(height);
  info_.biSizeImage = RowBytes(width) * height;
  // Starts as white because EmitRow merges with AND: the first layer's values pass unchanged, and
  // a page without layers stays paper.
  bits_.assign(info_.biSizeImage, 0xFF);
  build_ = std::move(b);
  state_ = PreviewImageState::Building;
}

// Averages the collected sums into one output row and starts the next. The caller holds the lock
// and has checked that build_ exists.
void ReducedPageImage::EmitRow(LayerBuild& l) {
  Build& b = *build_;
  if (l.rowsCollected && l.outRow < b.height) {
    // Bottom-up rows of blue, green, red.
    uint8_t* row = bits_.data() + size_t(b.height - 1 - l.outRow) * RowBytes(b.width);
    for (uint16_t x = 0; x < b.width; ++x) {
      const uint32_t n = l.rowsCollected * l.columnsIn[x];
      if (n == 0) continue;
      uint32_t r = l.red[x] / n, g = l.green[x] / n, bl = l.blue[x] / n;
      // Weights in percent for red, green and blue: pure red 255 becomes 7650 / 100 = 76 in all
      // three channels.
      if (b.grey) r = g = bl = (r * 30 + g * 59 + bl * 11) / 100;
      // AND combines the two layers whichever comes first: white (0xFF) in one leaves the other's
      // value, and black (0) in one gives black.
      row[3 * x] &= static_cast<uint8_t>(bl);
      row[3 * x + 1] &= static_cast<uint8_t>(g);
      row[3 * x + 2] &= static_cast<uint8_t>(r);
    }
  }
  std::fill(l.red.begin(), l.red.end(), 0);
  std::fill(l.green.begin(), l.green.end(), 0);
  std::fill(l.blue.begin(), l.blue.end(), 0);
  l.rowsCollected = 0;
  ++l.outRow;
}

// Adds `rows` source rows of the band and emits each output row whose
// source rows are complete. The rows of a blank band (or of a band that
// does not hold the layer) count as paper, so an output row that a blank
// band shares with drawn rows is as light as the page is there.
void ReducedPageImage::AddLayerRows(LayerBuild& l, const BITMAP_OBJ* band, uint16_t rows) {
  const Build& b = *build_;
  const DEVBITMAP* h = band ? band->header : nullptr;
  const uint8_t planes_needed = l.layer.bitsTimesPlanes == 3 || l.layer.bitsTimesPlanes == 24 ? 3 : 1;
  // A bitmap with too few planes or too short rows is treated as paper instead of being read past
  // its end. A 1-bit layer 100 pixels wide needs 13 bytes per row (104 bits), an 8-bit one 100
  // bytes.
  const bool usable = h && h->bits && h->planes >= planes_needed &&
                      uint32_t(h->widthBytes) * 8 >= uint32_t(l.layer.width) * (l.layer.bitsTimesPlanes >= 8 ? 8 : 1);
  // The second condition stops at the page's height, so surplus bands add nothing.
  for (uint16_t r = 0; r < rows && l.rowsDone < l.sourceRows; ++r, ++l.rowsDone) {
    // Rows the band should have but its bitmap lacks fall to the paper branch, so the row count
    // still advances by the band's full height.
    if (usable && r < h->height) {
      // The planes are interleaved by row: all planes of row r lie together before those of row r
      // + 1.
      const uint8_t* p0 = h->bits + size_t(r) * h->planes * h->widthBytes;
      auto plane = [&](int p) { return p0 + size_t(p) * h->widthBytes; };
      for (uint32_t c = 0; c < l.layer.width; ++c) {
        uint32_t red, green, blue;
        switch (l.layer.bitsTimesPlanes) {
          // A set bit is white and the leftmost pixel is the highest bit: column 10 is byte 1,
          // mask 0x20.
          case 1: red = green = blue = (p0[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0; break;
          case 3:
            red = (plane(0)[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
            green = (plane(1)[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
            blue = (plane(2)[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
            break;
          case 8: {
            // Without a palette each index counts as white. Red is the lowest byte of an entry.
            const uint32_t colour = b.palette ? b.palette[p0[c]] : 0x00FFFFFFu;
            red = colour & 0xFF, green = colour >> 8 & 0xFF, blue = colour >> 16 & 0xFF;
            break;
          }
          default: red = plane(0)[c], green = plane(1)[c], blue = plane(2)[c]; break;
        }
        const uint16_t x = l.columnOf[c];
        l.red[x] += red, l.green[x] += green, l.blue[x] += blue;
      }
    } else {
      // Paper: white in every column.
      for (size_t x = 0; x < l.columnsIn.size(); ++x) {
        const uint32_t white = 255u * l.columnsIn[x];
        l.red[x] += white, l.green[x] += white, l.blue[x] += white;
      }
    }
    ++l.rowsCollected;
    // The output row of the next source row differs: this one is complete.
    const uint32_t next = l.rowsDone + 1;
    // With 7 source rows and 3 output rows, next * 3 / 7 first changes at 3 and then at 5, so rows
    // are emitted after 3, 5 and 7 source rows. The test for the last source row closes the final
    // output row explicitly.
    if (next == l.sourceRows || uint64_t(next) * b.height / l.sourceRows != l.outRow) EmitRow(l);
  }
}

// Called once per band, after the layers have taken their rows, with the lock held.
void ReducedPageImage::FinishBand(uint16_t* done, uint16_t* count) {
  Build& b = *build_;
  *done = ++b.bandsDone, *count = b.bandCount;
  if (b.bandsDone >= b.bandCount) {
    // This destroys the record that b refers to, so both counters are handed out before it. It
    // also makes AddBand and AddBlankBand ignore further calls.
    build_.reset();
    state_ = PreviewImageState::InMemory;
  }
}

void ReducedPageImage::AddBand(BITMAP_OBJ* colour, BITMAP_OBJ* black) {
  uint16_t done = 0, count = 0;
  {
    std::lock_guard hold(lock_);
    if (!build_) return;
    // Worked out before FinishBand raises bandsDone; afterwards the last band could no longer be
    // told apart, and it may be shorter.
    const bool last = build_->bandsDone + 1 == build_->bandCount;
    const BITMAP_OBJ* bands[2] = {colour, black};
    for (int i = 0; i < 2; ++i) {
      LayerBuild& l = build_->layers[i];
      if (l.layer.present) AddLayerRows(l, bands[i], last ? l.layer.lastBandHeight : l.layer.bandHeight);
    }
    FinishBand(&done, &count);
  }
  // Outside the lock: the dialog thread may be painting this image.
  if (owner_) owner_->BandProgress(done, count);
}

void ReducedPageImage::AddBlankBand() {
  uint16_t done = 0, count = 0;
  {
    std::lock_guard hold(lock_);
    if (!build_) return;
    const bool last = build_->bandsDone + 1 == build_->bandCount;
    for (LayerBuild& l : build_->layers)
      if (l.layer.present) AddLayerRows(l, nullptr, last ? l.layer.lastBandHeight : l.layer.bandHeight);
    FinishBand(&done, &count);
  }
  if (owner_) owner_->BandProgress(done, count);
}

// Runs under the lock held by EndPage. The name is obtained once and kept in file_, so a later
// page in the same image writes to the same file.
bool ReducedPageImage::WriteFile() {
  char16_t name[win::MAX_PATH] = {};
  if (file_.empty()) {
    // Made new and exclusively in our own folder, never where the process
    // happens to run.
    if (win::GetTempFileNameW(ImageFolder().c_str(), u"ppv", 0, name) == 0) return false;
    file_ = win::ToUtf8(name);
  }
  const win::HFILE f = win::OpenFile(file_.c_str(), win::OF_WRITE);
  if (f == win::HFILE_ERROR) return false;
  uint8_t head[kDataOffset] = {'B', 'M'};
  // A 5 x 2 picture has rows of 16 bytes, so 32 bytes of pixels and a file size of 86.
  le::Store32(head + 2, kDataOffset + info_.biSizeImage);
  le::Store32(head + 10, kDataOffset);
  le::Store32(head + 14, info_.biSize);
  le::Store32(head + 18, static_cast<uint32_t>(info_.biWidth));
  le::Store32(head + 22, static_cast<uint32_t>(info_.biHeight));
  le::Store16(head + 26, info_.biPlanes);
  le::Store16(head + 28, info_.biBitCount);
  le::Store32(head + 30, info_.biCompression);
  le::Store32(head + 34, info_.biSizeImage);
  std::memset(head + 38, 0, sizeof head - 38);
  const bool ok = win::_lwrite(f, head, sizeof head) == sizeof head &&
                  InPieces(win::_lwrite, f, bits_.data(), bits_.size());
  win::_lclose(f);
  return ok;
}

void ReducedPageImage::EndPage() {
  std::lock_guard hold(lock_);
  // Acts only on a picture whose bands have all arrived; a blank or half-built one is left alone.
  if (state_ != PreviewImageState::InMemory) return;
  if (WriteFile()) {
    bits_.clear();
    // clear() alone would keep the capacity, and the memory is what this step is meant to release.
    bits_.shrink_to_fit();
    state_ = PreviewImageState::InFile;
  }
}

bool ReducedPageImage::Load() {
  std::lock_guard hold(lock_);
  if (state_ == PreviewImageState::InMemory || state_ == PreviewImageState::Blank) return true;
  if (state_ != PreviewImageState::InFile) return false;
  const win::HFILE f = win::OpenFile(file_.c_str(), win::OF_READ);
  if (f == win::HFILE_ERROR) return false;
  // The file is ours, but is read as any outside file: every size checked
  // against the image it must hold.
  uint8_t head[kDataOffset];
  // Read into a local buffer, so a failed read leaves bits_ and the InFile state untouched and a
  // later call can try again.
  std::vector<uint8_t> bits;
  // info_ stays in memory while the bits are in the file, and serves here as the measure for the
  // header.
  bool ok = win::_lread(f, head, sizeof head) == sizeof head && head[0] == 'B' && head[1] == 'M' &&
            le::Load32(head + 10) == kDataOffset && le::Load32(head + 2) == kDataOffset + info_.biSizeImage &&
            le::Load32(head + 14) == 40 && le::Load32(head + 18) == uint32_t(info_.biWidth) &&
            le::Load32(head + 22) == uint32_t(info_.biHeight) && le::Load16(head + 28) == 24;
  if (ok) {
    bits.resize(info_.biSizeImage);
    ok = InPieces(win::_lread, f, bits.data(), bits.size());
  }
  win::_lclose(f);
  if (!ok) return false;
  bits_ = std::move(bits);
  state_ = PreviewImageState::InMemory;
  return true;
}

void ReducedPageImage::Unload() {
  std::lock_guard hold(lock_);
  if (state_ != PreviewImageState::InMemory || file_.empty()) return;
  bits_.clear();
  bits_.shrink_to_fit();
  state_ = PreviewImageState::InFile;
}

PreviewImageState ReducedPageImage::State() const {
  // The mutex is not recursive: methods that already hold it read state_ directly, and must not
  // call this or the other locking accessors.
  std::lock_guard hold(lock_);
  return state_;
}
uint16_t ReducedPageImage::Width() const {
  std::lock_guard hold(lock_);
  return static_cast<uint16_t>(info_.biWidth);
}
uint16_t ReducedPageImage::Height() const {
  std::lock_guard hold(lock_);
  return static_cast<uint16_t>(info_.biHeight);
}
std::string ReducedPageImage::FileName() const {
  std::lock_guard hold(lock_);
  return file_;
}

bool ReducedPageImage::CopyBits(ui::BITMAPINFOHEADER* info, std::vector<uint8_t>* bits) const {
  std::lock_guard hold(lock_);
  // On failure neither output is written.
  if (state_ != PreviewImageState::InMemory) return false;
  *info = info_;
  *bits = bits_;
  return true;
}

uint32_t ReducedPageImage::PixelAt(int x, int y) const {
  std::lock_guard hold(lock_);
  if (state_ != PreviewImageState::InMemory || x < 0 || y < 0 || x >= info_.biWidth || y >= info_.biHeight) return 0;
  // Rows are stored bottom-up: in a picture 10 high, y = 0 is stored row 9. A black pixel also
  // gives 0, so 0 alone does not tell that the point lies outside.
  const uint8_t* p = bits_.data() + size_t(info_.biHeight - 1 - y) * RowBytes(info_.biWidth) + 3 * x;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

ui::SIZE ReducedPageImage::ScaleSize() const {
  std::lock_guard hold(lock_);
  const PreviewPlacement& p = placement_;
  if (p.divisorX <= 0 || p.divisorY <= 0) return {0, 0};
  // A sheet 4960 wide, with divisor 2480 and a preview page 300 wide, becomes 600 screen pixels.
  // Until a placement is set the divisors are 0 and the size is 0 x 0.
  return {static_cast<ui::LONG>(int64_t(p.sheetWidth) * p.screenWidth / p.divisorX),
          static_cast<ui::LONG>(int64_t(p.sheetHeight) * p.screenHeight / p.divisorY)};
}

ui::RECT ReducedPageImage::MapRect(const ui::RECT& sheet) const {
  std::lock_guard hold(lock_);
  const PreviewPlacement& p = placement_;
  const int64_t w = sheet.right - sheet.left, h = sheet.bottom - sheet.top;
  if (p.sheetWidth <= 0 || p.sheetHeight <= 0) return sheet;
  ui::RECT r;
  // Scales by the ratio of the screen rectangle to the sheet: with a sheet of 4960 shown 600 wide,
  // a page at x 2480 and 2480 wide runs from 300 to 600. The products are 64-bit.
  r.left = static_cast<ui::LONG>(sheet.left + p.x * w / p.sheetWidth);
  r.top = static_cast<ui::LONG>(sheet.top + p.y * h / p.sheetHeight);
  r.right = static_cast<ui::LONG>(r.left + p.pageWidth * w / p.sheetWidth);
  r.bottom = static_cast<ui::LONG>(r.top + p.pageHeight * h / p.sheetHeight);
  return r;
}
