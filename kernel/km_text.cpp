// Text output: as a text packet that the receiver redraws by font name, or
// drawn by the engine into the band and sent as a two-colour BitBlt.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/km_entries.h"
#include "kernel/km_packets.h"
#include "kernel/km_pool.h"
#include "platform/kgre/errors.h"

namespace {

// The face name starts directly behind the fixed header, and the other offsets in the packet count
// on from here.
constexpr uint32_t kFaceOffset = KM_TEXTOUT_HEADER_BYTES;

// Requires the full bit pattern, so a consumer value that shares just some of the bits is not
// taken for an answer.
bool HasAll(uintptr_t value, uintptr_t bits) { return (value & bits) == bits; }

// Whether the receiving side takes the font: asked once per realised font,
// the answer kept in the font's consumer field.
bool FontAccepted(KMDEVICE* d, kgre::Font* font, const kgre::FontMetrics* metrics) {
  if (HasAll(font->consumer, KM_FONT_REFUSED)) return false;
  if (HasAll(font->consumer, KM_FONT_ACCEPTED)) return true;
  // The query goes straight to the spooler and bypasses the staging buffer, so packets gathered
  // there stay where they are.
  bool yes = KMQueryDeviceFont(d, metrics) != kgre::kFalse;
  // A false result is kept as a refusal whatever its cause, and the font is not asked about again.
  font->consumer = yes ? KM_FONT_ACCEPTED : KM_FONT_REFUSED;
  return yes;
}

// False for missing characters, an empty string or a zero among the first glyph_count characters,
// which would look like the terminator of the packet's text. An engine fault also counts as no, so
// that the caller falls back to the bitmap.
bool CharactersUsable(kgre::TextString* str) {
  try {
    const char16_t* chars = kgre::StrGetChars(str);
    if (!chars || str->glyph_count == 0) return false;
    return std::find(chars, chars + str->glyph_count, u'\0') == chars + str->glyph_count;
  } catch (const kgre::EngineFault&) {
    return false;
  }
}

// The characters and a terminator.
void KMCopyString(kgre::TextString* str, uint8_t* out) {
  const char16_t* chars = kgre::StrGetChars(str);
  // The terminator is not written here: it is the zero already in the pool block, and the caller
  // must leave room for it.
  if (chars) std::memcpy(out, chars, size_t(str->glyph_count) * sizeof(char16_t));
}

// One point per glyph: the engine's position array, or its enumeration.
void KMGetGlyphPositions(kgre::TextString* str, uint8_t* out) {
  const uint32_t g = str->glyph_count;
  // Moves out forward as it copies, so successive batches land one behind the other.
  auto put = [&out](const kgre::Point* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      KM_POINT q{p[i].x, p[i].y};
      std::memcpy(out, &q, sizeof q);
      out += sizeof q;
    }
  };
  if (const kgre::Point* positions = kgre::StrGetPositions(str)) {
    put(positions, g);
    return;
  }
  kgre::StrEnumStart(str);
  uint32_t done = 0;
  for (bool more = true; more && done < g;) {
    uint32_t n = 0;
    const kgre::Point* p = nullptr;
    more = kgre::StrEnumPositions(str, &n, &p);
    // A batch may hold more points than are still wanted. With 10 glyphs, 8 done and a batch of 5,
    // only 2 are copied, which keeps the write inside the packet.
    n = std::min(n, g - done);
    put(p, n);
    done += n;
  }
}

// Restores a brush's colour when the fallback ends, also after a fault.
class ColourSwap {
 public:
  // A null brush is accepted; saved() then gives 0.
  ColourSwap(kgre::Brush* b, uint32_t colour) : b_(b), saved_(b ? b->solid_color : 0) {
    if (b_) b_->solid_color = colour;
  }
  ~ColourSwap() {
    if (b_) b_->solid_color = saved_;
  }
  uint32_t saved() const { return saved_; }

 private:
  kgre::Brush* b_;
  uint32_t saved_;
};

// The two-colour override for the one BitBlt of the fallback.
class Override {
 public:
  // Holds for the lifetime of the object. The destructor switches the override off on a fault too,
  // so later bitmaps keep their own palettes.
  Override(KMDEVICE* d, uint32_t c0, uint32_t c1) : d_(d) {
    d_->override_on = 1;
    d_->override_colors[0] = c0;
    d_->override_colors[1] = c1;
  }
  ~Override() { d_->override_on = 0; }

 private:
  KMDEVICE* d_;
};

}  // namespace

// Decides between text packet and bitmap. It draws nothing, but may send a font query and store
// the answer in the font. Any doubt gives false, because the bitmap path needs none of these
// properties.
bool KMCanSendText(kgre::Surface* target, kgre::TextString* str, kgre::Font* font, kgre::Clip* clip,
                   kgre::Rect* /*extra*/, kgre::Rect* /*opaque*/, kgre::Brush* /*foreground*/,
                   kgre::Brush* /*opaque_brush*/, kgre::Point* /*brush_origin*/, kgre::Mix /*mix*/) {
  KMDEVICE* d = KMValidSurfaceDevice(target);
  if (!d || !str || !font) return false;
  if (str->accel & (kgre::kAccelGlyphIndex | kgre::kAccelReversed)) return false;
  if (!CharactersUsable(str)) return false;
  if (!(font->type & kgre::kFontTrueType) || (font->type & kgre::kFontDevice)) return false;
  const kgre::FontMetrics* metrics = kgre::FontGetMetrics(font);
  if (!metrics || !(metrics->info_flags & kgre::kInfoTrueType)) return false;
  // Only fonts with the read-only embedding bit need the receiver's consent. The question comes
  // after the cheaper font checks, so a font that fails those causes no spooler write.
  if ((metrics->embedding & kgre::kEmbedReadOnly) && !FontAccepted(d, font, metrics)) return false;
  kgre::Transform* xform = kgre::FontGetTransform(font);
  float m[6];
  // Off-diagonal terms mean rotation or shear, which are refused along with mirrored or zero x
  // scales. The negated comparison turns away a NaN as well.
  if (!xform || !kgre::XformGetFloat(xform, m) || m[1] != 0 || m[2] != 0 || !(m[0] > 0)) return false;
  // The two scales agree within 5 percent.
  const kgre::Point in[2] = {{0, 10000}, {10000, 0}};
  kgre::Point out[2];
  if (!kgre::XformApplyVectors(xform, 2, in, out)) return false;
  // The image of the vertical unit gives the y scale, that of the horizontal one the x scale. With
  // a = 10000, b = 9600 differs by 400, within 10000 / 20 = 500, and passes; b = 9400 differs by
  // 600 and fails. Opposite signs fail too.
  const int64_t a = out[0].y, b = out[1].x;
  if (std::llabs(a - b) > std::max(std::llabs(a), std::llabs(b)) / 20) return false;
  // The text packet can be followed by a single rectangle, so complex clips go the bitmap way.
  return !clip || clip->complexity == kgre::kClipTrivial || clip->complexity == kgre::kClipRect;
}

// Builds one block: fixed header, face name, characters, glyph positions. A rectangular clip
// follows as a packet of its own in the same group. Fails without writing when an input is
// missing, the string is empty or the block cannot be had.
BOOL KMWriteTextPacket(kgre::Surface* target, kgre::TextString* str, kgre::Font* font, kgre::Clip* clip,
                       kgre::Rect* /*extra*/, kgre::Rect* opaque, kgre::Brush* foreground, kgre::Brush* opaque_brush,
                       kgre::Point* /*brush_origin*/, kgre::Mix mix) {
  KMDEVICE* d = KMValidSurfaceDevice(target);
  if (!d) return kgre::kFalse;
  const kgre::FontMetrics* metrics = font ? kgre::FontGetMetrics(font) : nullptr;
  kgre::Transform* xform = font ? kgre::FontGetTransform(font) : nullptr;
  float m[6] = {};
  if (!str || str->glyph_count == 0 || !metrics || !xform || !kgre::XformGetFloat(xform, m)) return kgre::kFalse;
  const uint64_t g = str->glyph_count;
  const uint64_t f = (metrics->family_name.size() + 1) * sizeof(char16_t);
  // The 2 is the text's terminator, and each glyph takes 2 bytes of text and 8 of position. For
  // "Arial" and 3 glyphs f is 12, so 2 + 12 + 30 = 44 bytes follow the header: the text at 12, the
  // positions at 20.
  const uint64_t size = KM_TEXTOUT_HEADER_BYTES + 2 + f + 10 * g;
  if (size > 0x7FFFFFFF) return kgre::kFalse;
  // The zero fill matters: it supplies both terminators, and zeros for positions the engine does
  // not deliver.
  KMPoolPtr<> block = KMPoolAlloc(size);
  if (!block) return kgre::kFalse;
  uint8_t* bytes = block.get();
  KM_TEXTOUT_PACKET p{};
  p.type = KM_TEXTOUT;
  p.size = uint32_t(size);
  // Also serves as the following argument below, so the group stays open exactly when a clip
  // packet is to come.
  p.clip_follows = clip && clip->complexity == kgre::kClipRect ? 1 : 0;
  p.opaque_present = opaque ? 1 : 0;
  const kgre::Rect& bg = str->background;
  p.background = {bg.left, bg.top, bg.right, bg.bottom};
  if (opaque) p.opaque = {opaque->left, opaque->top, opaque->right, opaque->bottom};
  p.units_per_em = metrics->units_per_em;
  p.charset = metrics->charset;
  p.pitch_family = metrics->pitch_family;
  p.selection = metrics->selection;
  std::copy_n(m, 6, p.transform);
  p.glyphs = uint32_t(g);
  p.accel = str->accel;
  p.foreground = foreground ? foreground->solid_color : kgre::kNotSolid;
  p.background_color = opaque_brush ? opaque_brush->solid_color : 0;
  p.mix = mix;
  p.sim_italic = font->type & kgre::kFontSimItalic ? 0x4000 : 0;
  p.sim_bold = font->type & kgre::kFontSimBold ? 0x2000 : 0;
  p.reserved = d->band.reserved;
  p.face_offset = kFaceOffset;
  p.text_offset = uint32_t(kFaceOffset + f);
  p.positions_offset = uint32_t(kFaceOffset + 2 + f + 2 * g);
  std::memcpy(bytes, &p, sizeof p);
  // Copies the name without its terminator, which the block already holds.
  std::memcpy(bytes + kFaceOffset, metrics->family_name.data(), f - sizeof(char16_t));
  KMCopyString(str, bytes + p.text_offset);
  KMGetGlyphPositions(str, bytes + p.positions_offset);
  int32_t status = KMWritePacket(d, bytes, p.size, p.clip_follows, true);
  if (status == KM_OK && p.clip_follows) status = KMWriteClip(d, clip, 0);
  return status == KM_OK ? kgre::kTrue : kgre::kFalse;
}

// Sets every byte of the given rows to 0xFF over the full stride; left and right of the rectangle
// are ignored. Rows outside the band are cut off, though a range starting past its end gives
// false.
BOOL KMClearBandRows(kgre::Surface* surface, const kgre::Rect& r) {
  KMDEVICE* d = KMValidSurfaceDevice(surface);
  if (!d || surface->format != kgre::kBmf1Bpp || !d->band.bits) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return kgre::kFalse;
  }
  const int64_t stride = d->band.stride, total = d->band.data_size;
  const int64_t rows = int64_t(r.bottom) - r.top;
  // A bottom-up band stores its last row first. With height 100, rows 10 to 20 begin at stored row
  // 100 - 20 = 80; top-down they begin at 10.
  const int64_t first = (surface->flags & kgre::kBmfTopDown) ? r.top : int64_t(d->band.height) - r.bottom;
  int64_t start = first * stride, length = rows * stride;
  if (rows < 0 || start >= total) return kgre::kFalse;
  // The part before the buffer is dropped from the length. Top-down with stride 8, rows -2 to 3
  // give start -16 and length 40, which become 0 and 24.
  if (start < 0) {
    length += start;
    start = 0;
  }
  length = std::min(length, total - start);
  if (length > 0) std::memset(d->band.bits + start, 0xFF, size_t(length));
  return kgre::kTrue;
}

// Lets the engine draw the text black on white into the band, sends the touched rectangle through
// DrvBitBlt with the wanted colours as an override, then whitens the rows for the next text.
BOOL KMTextAsBitmap(kgre::Surface* target, kgre::TextString* str, kgre::Font* font, kgre::Clip* clip,
                    kgre::Rect* extra, kgre::Rect* opaque, kgre::Brush* foreground, kgre::Brush* opaque_brush,
                    kgre::Point* brush_origin, kgre::Mix mix) {
  KMDEVICE* d = KMValidSurfaceDevice(target);
  if (!d) return kgre::kFalse;
  // Declared outside the block because the colours are needed after the swap has ended: the BitBlt
  // must see the brushes with their own colours again.
  uint32_t fore_colour, opaque_colour;
  {
    // Black glyphs on a white opaque area, the brushes' own colours back
    // afterwards.
    ColourSwap fore(foreground, 0), back(opaque_brush, 0xFFFFFF);
    fore_colour = fore.saved();
    opaque_colour = back.saved();
    if (!kgre::EngTextOut(target, str, font, clip, extra, opaque, foreground, opaque_brush, brush_origin, mix))
      return kgre::kFalse;
  }
  // A copy from before the clamping, which changes the string's own background rectangle in place.
  const kgre::Rect drawn = str->background;
  kgre::Rect& bg = str->background;
  bg.left = std::max(bg.left, 0);
  bg.top = std::max(bg.top, 0);
  bg.right = std::min(bg.right, d->band.width - 1);
  bg.bottom = std::min(bg.bottom, d->band.height - 1);
  // Rows the engine drew into are whitened again, the ones past the
  // clamped rectangle too.
  const kgre::Rect rows{0, std::max(drawn.top, 0), 0, std::min(drawn.bottom, d->band.height)};
  if (bg.left >= bg.right || bg.top >= bg.bottom) {
    KMClearBandRows(target, rows);
    return kgre::kTrue;  // nothing of it lies in this band
  }
  BOOL sent;
  {
    const bool opaque_text = opaque != nullptr;
    // Opaque text is a plain source copy with the two brush colours. Otherwise the source stays
    // black and white, and rop 0xB8 paints the foreground brush where it is black and keeps the
    // destination where it is white.
    Override two_colour(d, opaque_text ? fore_colour : 0, opaque_text ? opaque_colour : 0xFFFFFF);
    kgre::Rect rect = bg;
    kgre::Point source{bg.left, bg.top};
    sent = DrvBitBlt(target, target, nullptr, clip, nullptr, &rect, &source, nullptr,
                     opaque_text ? nullptr : foreground, nullptr, opaque_text ? 0xCCCC : 0xB8B8);
  }
  if (!sent) return kgre::kFalse;
  // The bitmap has already gone out by now, so an engine fault while whitening does not turn the
  // call into a failure.
  try {
    return KMClearBandRows(target, rows);
  } catch (const kgre::EngineFault&) {
    return kgre::kTrue;
  }
}

// Entry point for text: checks its arguments, then picks one of the two ways. Once the text packet
// is chosen its result is final; a failed write is not retried as a bitmap.
BOOL DrvTextOut(kgre::Surface* target, kgre::TextString* str, kgre::Font* font, kgre::Clip* clip,
                kgre::Rect* extra, kgre::Rect* opaque, kgre::Brush* foreground, kgre::Brush* opaque_brush,
                kgre::Point* brush_origin, kgre::Mix mix) {
  KMDEVICE* d = KMValidSurfaceDevice(target);
  if (!d || !str || !font || !foreground) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return kgre::kFalse;
  }
  // After a failed write nothing more can be sent, so no drawing is started either.
  if (d->flags & KM_DEVICE_ERROR) return kgre::kFalse;
  if (d->devmode.UserModeText != 0 &&
      KMCanSendText(target, str, font, clip, extra, opaque, foreground, opaque_brush, brush_origin, mix))
    return KMWriteTextPacket(target, str, font, clip, extra, opaque, foreground, opaque_brush, brush_origin, mix);
  return KMTextAsBitmap(target, str, font, clip, extra, opaque, foreground, opaque_brush, brush_origin, mix);
}
