/*
 * Collects vertically adjacent strips in one buffer and records them as a single bitmap on the
 * current page. Append checks that a strip is a whole, unscaled, uncompressed image, then that it
 * continues the held one in format, palette, position and drawing state. A strip that fails either
 * check makes Flush record the held image first, which keeps the drawing order. The first join
 * fixes the direction of growth, up or down, until the next Flush.
 */
#include "gfxdrv/dib_strips.h"

#include <cstring>
#include <new>

#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/packet_bytes.h"

namespace {

// The image is cut by the clip: an edge inside it counts unless it is the
// page's own edge (0, or the printable size).
bool ClipCuts(const CVRECT& clip, const DibCall& s, const PUBLICPAGEDATA& pd) {
  // The printable size is the sheet less its margins; a clip edge lying on or beyond it does not
  // count as a cut.
  const int32_t width = pd.sheet.width - pd.sheet.left - pd.sheet.right;
  const int32_t height = pd.sheet.height - pd.sheet.top - pd.sheet.bottom;
  const int32_t right = s.destX + s.destWidth, bottom = s.destY + s.destHeight;
  return (clip.left > s.destX && clip.left != 0) || (clip.top > s.destY && clip.top != 0) ||
         (clip.right < right && clip.right < width) || (clip.bottom < bottom && clip.bottom < height);
}

}  // namespace

DIBStripAccumulator::DIBStripAccumulator(DeviceContext* owner, uint32_t capacity, int32_t* status)
    : owner_(owner), buffer_(new (std::nothrow) uint8_t[capacity]) {
  // Capacity stays 0 without a buffer, and Append then refuses every strip.
  if (buffer_) capacity_ = capacity;
  if (status) *status = buffer_ ? 0 : -3;
}

// Flush records through the owner's current page, so the accumulator must go before that page is
// closed.
DIBStripAccumulator::~DIBStripAccumulator() { Flush(); }

bool DIBStripAccumulator::Qualifies(const DibCall& s, const DibHeader& h, uint32_t bytes) const {
  const DDIPage* page = CurrentPageOf(owner_);
  if (s.get != 0 || s.srcY != 0 || s.destWidth != s.srcWidth || s.srcHeight != s.destHeight ||
      int32_t{s.srcHeight} != h.height || s.srcWidth == 0 || s.srcHeight == 0 || h.compression != 0 ||
      s.textBitmap || bytes >= capacity_ / 2 || !page)
    return false;
  return !s.clip || !ClipCuts(*s.clip, s, page->PageData);
}

bool DIBStripAccumulator::Continues(const DibCall& s, const DibHeader& h, bool* on_top) const {
  // Height and image size are left out of the comparison, because Append rewrites both in the held
  // header as the image grows.
  const DibHeader held = ReadDibHeader(info_);
  if (h.width != held.width || h.planes != held.planes || h.bits != held.bits ||
      h.coloursUsed != held.coloursUsed || h.coloursImportant != held.coloursImportant ||
      s.destWidth != width_ || s.srcWidth != width_ || s.destX != destX_ || int16_t(s.srcX) != srcX_ ||
      s.rop != rop_ || s.brush != brush_ || (s.mode != nullptr) != has_mode_ ||
      (s.mode && std::memcmp(s.mode, &mode_copy_, sizeof mode_copy_) != 0))
    return false;
  if (h.bits < 24 && std::memcmp(s.info + kDibHeaderBytes, info_ + kDibHeaderBytes, 4 * colours_) != 0)
    return false;
  // With top_ 100 and 20 rows held, a strip of 20 rows at 80 lies above and one at 120 lies below.
  const bool above = s.destY + s.destHeight == top_, below = s.destY == top_ + rows_;
  *on_top = above && mode_ != 2;
  return *on_top || (below && mode_ != 1);
}

int32_t DIBStripAccumulator::Append(const DibCall& s) {
  if (!s.info || !s.bits) return 0;
  const DibHeader h = ReadDibHeader(s.info);
  const uint64_t bytes64 = uint64_t{DibRowBytes(h)} * h.planes * uint32_t(h.height > 0 ? h.height : 0);
  // Clamping before the narrowing keeps a huge size from wrapping to a small one; the clamped
  // value then fails the half-capacity test in Qualifies.
  const uint32_t bytes = bytes64 > capacity_ ? capacity_ : static_cast<uint32_t>(bytes64);
  const bool fits_call = bytes64 <= s.bitsBytes;
  const bool qualifies = capacity_ && fits_call && Qualifies(s, h, bytes);
  bool on_top = false;
  // When only the capacity test fails, on_top may already be true; this does no harm, as Flush
  // empties the buffer and the held_ == 0 branch is tested first.
  if (held_ && (!qualifies || !Continues(s, h, &on_top) || held_ + bytes > capacity_)) Flush();
  if (!qualifies) return 0;

  if (held_ == 0) {
    first_ = 0;
    mode_ = 0;
    destX_ = s.destX, top_ = s.destY, srcX_ = static_cast<int16_t>(s.srcX), width_ = s.srcWidth, rows_ = 0;
    colours_ = DibColourCount(h);
    std::memcpy(info_, s.info, kDibHeaderBytes + 4 * colours_);
    has_mode_ = s.mode != nullptr;
    if (s.mode) mode_copy_ = *s.mode;
    rop_ = s.rop, brush_ = s.brush;
    std::memcpy(buffer_.get(), s.bits, bytes);
  } else if (on_top) {
    // Bottom-up rows: an image growing upwards gains rows after its bytes.
    mode_ = 1;
    std::memcpy(buffer_.get() + first_ + held_, s.bits, bytes);
    top_ = static_cast<int16_t>(top_ - s.destHeight);
  } else {
    if (mode_ == 0) {
      // Rows from further down the page belong before the held bytes in a bottom-up bitmap, so the
      // image moves once to the buffer's end. With capacity 0x40000 and 0x1000 held, first_
      // becomes 0x3F000, and a strip of 0x1000 then goes in at 0x3E000.
      std::memmove(buffer_.get() + capacity_ - held_, buffer_.get() + first_, held_);
      first_ = capacity_ - held_;
      mode_ = 2;
    }
    first_ -= bytes;
    std::memcpy(buffer_.get() + first_, s.bits, bytes);
  }
  held_ += bytes;
  rows_ = static_cast<uint16_t>(rows_ + s.srcHeight);
  // The positive height keeps the joined bitmap bottom-up, matching the order of its bytes.
  StoreField<int32_t>(info_ + 8, rows_);
  StoreField<uint32_t>(info_ + 20, held_);
  return 1;
}

uintptr_t DIBStripAccumulator::Flush() {
  if (held_ == 0) return 0;
  const uintptr_t first = reinterpret_cast<uintptr_t>(buffer_.get() + first_);
  DRAWMODE mode = mode_copy_;
  const DibCall image{0, destX_, top_, static_cast<int16_t>(width_), static_cast<int16_t>(rows_),
                      static_cast<uint16_t>(srcX_), 0, width_, rows_, buffer_.get() + first_, held_, info_,
                      nullptr, rop_, brush_, has_mode_ ? &mode : nullptr, nullptr, 0};
  // Emptied before recording, so a Flush reached from RecordBitmap would find nothing held; the
  // image keeps its own values and its bytes stay in the buffer. Without a current page the strips
  // are dropped.
  held_ = 0, rows_ = 0, first_ = 0, mode_ = 0;
  if (DDIPage* page = CurrentPageOf(owner_)) page->RecordBitmap(owner_, image);
  return first;
}

void FlushDibStrips(DeviceContext* dc) {
  if (DDIJOBDATA* job = JobDataOf(dc); job && job->DibStrips) job->DibStrips->Flush();
}
