// The brush realisers: the current brush as a cell of device pixels (and a
// mask of the pixels it paints) in each of the four band formats.
#include <cstring>

#include "render/bitmap_writer.h"
#include "render/raster_frame.h"
#include "render/rl_bytes.h"
#include "render/rl_renderer.h"

// Tells whether a pixel of the 64 x 64 hatch tile lies on a line. Lines are 16 pixels thick (24 to
// 39), and the diagonals wrap at the tile's edge: for index 2, row 50 and column 10 give (10 - 50)
// & 63 = 24, which is on the line. r and c must already be within 0..63.
bool HatchBit(uint16_t index, uint32_t r, uint32_t c) {
  auto band = [](uint32_t v) { return v >= 24 && v <= 39; };
  switch (index) {
    case 0:
      return band(r);
    case 1:
      return band(c);
    case 2:
      return band((c - r) & 63);
    case 3:
      return band((c + r) & 63);
    case 4:
      return band(r) || band(c);
    case 5:
      return band((c - r) & 63) || band((c + r) & 63);
    default:
      return false;
  }
}

namespace {

enum class Format { kMono, kPlanes, kIndex, kRgb };

// What one cell pixel gets: a colour (three-plane and RGB formats; the
// three-plane format dithers a grey colour against the red matrix on every
// plane) or a level (mono: grey level; indexed: palette index).
struct Ink {
  uint32_t colour;
  uint8_t level;
  bool grey;
};

// The largest power of two from 8 to 64 that divides both sizes, provided both are nonzero
// multiples of 8. It is the number of equal steps in which a pattern is scaled to the cell: 96 and
// 64 give 32.
uint32_t StepSize(uint32_t d, uint32_t s) {
  const uint32_t bits = d | s;
  return (bits & 8) ? 8 : (bits & 16) ? 16 : (bits & 32) ? 32 : 64;
}

// Fills the renderer's cell, and for hatches and patterns its mask, from the brush in the play
// state. Run picks the routine by the brush's style; that routine clears the buffers, works out an
// ink for each pixel and stores it with Put. The results are 0 or kRPErrRenderList.
class Realiser {
 public:
  Realiser(RLRENDERER& r, Format f) : r_(r), s_(r.play), f_(f), w_(r.cellWidth), h_(r.cellHeight) {}

  int16_t Run() {
    if (!s_.brush || !s_.cell) return static_cast<int16_t>(kRPErrRenderList);
    switch (rl::Get16(s_.brush + 12)) {
      case 0:
        return Solid();
      case 2:
        return Hatched();
      case 3:
        return Pattern();
      default:
        return static_cast<int16_t>(kRPErrRenderList);
    }
  }

 private:
  uint32_t BrushColour() const { return rl::Get32(s_.brush + 14) & 0xFFFFFF; }

  // The ink of a colour of the brush or a pattern pixel.
  Ink OfColour(uint32_t colour, uint32_t grey_test) const {
    Ink k{colour, 0, IsGrey(grey_test)};
    if (f_ == Format::kMono) k.level = GreyLevel(colour);
    if (f_ == Format::kIndex) k.level = PaletteIndexOf(r_.palette, r_.matchMode, colour);
    return k;
  }
  // The ink of the foreground or background of the band (their levels).
  Ink OfBand(bool foreground, uint32_t grey_test) const {
    // These levels come ready from the play state, so they must already suit the format: a grey
    // level for mono, a palette index for indexed.
    Ink k{foreground ? s_.foreground : s_.background, foreground ? s_.foregroundLevel : s_.backgroundLevel,
          IsGrey(grey_test)};
    return k;
  }

  // The origin shifts the matrix: with a 16-wide matrix and origin column 14, cell column 3 reads
  // matrix column 1. A size of 0 counts as 1 to keep the modulo defined.
  uint8_t Threshold(int plane, uint32_t x, uint32_t y) const {
    const uint32_t mw = r_.matrixWidth ? r_.matrixWidth : 1, mh = r_.matrixHeight ? r_.matrixHeight : 1;
    return r_.matrix[plane][((r_.originRow + y) % mh) * mw + (r_.originColumn + x) % mw];
  }

  // Bits are only ever set here, so the cell must have been cleared first. Mono column 10 is bit
  // 0x20 of byte 1. The two colour formats keep the three planes of a row one after the other,
  // with the low byte of the colour first.
  void Put(uint32_t x, uint32_t y, const Ink& k) {
    uint8_t* cell = s_.cell;
    switch (f_) {
      case Format::kMono: {
        if (DitherBit(k.level, Threshold(0, x, y))) cell[y * (w_ / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        break;
      }
      case Format::kPlanes: {
        const uint32_t bpr = (w_ + 7) / 8;
        for (int p = 0; p < 3; ++p) {
          const uint8_t v = static_cast<uint8_t>(k.colour >> (8 * p));
          // Sharing one matrix gives equal bytes equal bits on the three planes, so a grey gets no
          // coloured dots.
          if (DitherBit(v, Threshold(k.grey ? 0 : p, x, y)))
            cell[(y * 3 + p) * bpr + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        break;
      }
      case Format::kIndex:
        cell[y * w_ + x] = k.level;
        break;
      case Format::kRgb:
        for (int p = 0; p < 3; ++p) cell[(y * 3 + p) * w_ + x] = static_cast<uint8_t>(k.colour >> (8 * p));
        break;
    }
  }
  void Mask(uint32_t x, uint32_t y, bool on) {
    if (on) s_.mask[y * (w_ / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  void Clear(bool with_mask) {
    std::memset(s_.cell, 0, r_.cellSize);
    if (with_mask && s_.mask) std::memset(s_.mask, 0, r_.maskSize);
  }

  // The mask is neither needed nor touched for a solid brush.
  int16_t Solid() {
    Clear(false);
    const uint32_t colour = BrushColour();
    const Ink k = OfColour(colour, colour);
    for (uint32_t y = 0; y < h_; ++y)
      for (uint32_t x = 0; x < w_; ++x) Put(x, y, k);
    return 0;
  }

  int16_t Hatched() {
    const uint16_t index = rl::Get16(s_.brush + 18);
    if (index > 5 || !s_.mask) return static_cast<int16_t>(kRPErrRenderList);
    Clear(true);
    const uint32_t colour = BrushColour();
    const Ink on = OfColour(colour, colour);
    const Ink off = f_ == Format::kMono || f_ == Format::kIndex ? OfBand(false, colour)
                                                                : Ink{s_.background, 0, IsGrey(colour)};
    // With 96 cell rows there are 32 steps, each of 3 cell rows and 2 hatch rows. An origin row of
    // 10 then starts at hatch row 2 x (10 / 3) = 6.
    const uint32_t rs = StepSize(h_, 64), cs = StepSize(w_, 64);
    const uint32_t rows_per = h_ / rs, hrows = 64 / rs, cols_per = w_ / cs, hcols = 64 / cs;
    uint32_t hr = hrows * ((r_.originRow % h_) / rows_per);
    const uint32_t hc0 = hcols * ((r_.originColumn % w_) / cols_per);
    for (uint32_t y = 0; y < h_; ++y) {
      uint32_t hc = hc0;
      for (uint32_t x = 0; x < w_; ++x) {
        const bool bit = HatchBit(index, hr & 63, hc & 63);
        Put(x, y, bit ? on : off);
        // The gaps get the background's ink in the cell but stay out of the mask.
        Mask(x, y, bit);
        if ((x + 1) % cols_per == 0) hc += hcols;
      }
      if ((y + 1) % rows_per == 0) hr += hrows;
    }
    return 0;
  }

  int16_t Pattern() {
    RLObjectView view{};
    uint32_t id = 0;
    // Direct painting reads the pattern through the handle in the brush; otherwise its id, stored
    // where other styles keep their colour, is locked in the store. id stays 0 on the direct path,
    // which skips the unlock. An empty view is refused by PatternFrom.
    if (r_.flags & kDirectPainting) {
      if (PatternObject* p = PatternOf(rl::Get32(s_.brush + 36))) view = RLObjectView{p->record.get(), p->size, p->bits()};
    } else {
      id = rl::Get32(s_.brush + 14);
      view = RLLockObject(r_.store, id);
    }
    const int16_t st = PatternFrom(view);
    // Only now, since PatternFrom reads the locked bytes.
    if (id) RLUnlockObject(r_.store, id);
    return st;
  }

  int16_t PatternFrom(const RLObjectView& v) {
    if (!v.record || !v.bits || v.size < sizeof(RPLBITMAPOBJ) || !s_.mask) return static_cast<int16_t>(kRPErrRenderList);
    const uint8_t* d = v.record + 12;
    const uint8_t phase = d[1];
    const uint32_t ph = rl::Get16(d + 2), pw = rl::Get16(d + 4), planes = d[6], bits = d[7], bpr = rl::Get16(d + 8);
    // The pattern's rows must lie inside its record.
    if (pw == 0 || ph == 0 || uint64_t(v.bits - v.record) + uint64_t{ph} * planes * bpr > v.size)
      return static_cast<int16_t>(kRPErrRenderList);
    if (planes == 1 && bits == 1) {
      if (bpr * 8 < pw + phase) return static_cast<int16_t>(kRPErrRenderList);
      return MonoPattern(v.bits, pw, ph, bpr, phase);
    }
    if (planes == 3 && bits == 8) {
      // A colour pattern larger than the cell gives no whole cell pixels.
      if (pw > w_ || ph > h_ || bpr < pw + phase) return static_cast<int16_t>(kRPErrRenderList);
      return ColourPattern(v.bits, pw, ph, bpr, phase);
    }
    return static_cast<int16_t>(kRPErrRenderList);
  }

  int16_t MonoPattern(const uint8_t* bits, uint32_t pw, uint32_t ph, uint32_t bpr, uint32_t phase) {
    Clear(true);
    const Ink fg = OfBand(true, s_.foreground), bg = OfBand(false, s_.foreground);
    // An 8-pixel pattern in a 32-pixel cell gives 8 steps, so each pattern pixel covers 4 cell
    // pixels and origin column 10 starts 2 pattern pixels in.
    const uint32_t cs = StepSize(w_, pw), rs = StepSize(h_, ph);
    const uint32_t cols_per = w_ / cs, pcols = pw / cs, rows_per = h_ / rs, prows = ph / rs;
    const uint32_t c0 = pcols * ((r_.originColumn % w_) / cols_per) + phase;
    uint32_t pr = prows * ((r_.originRow % h_) / rows_per);
    for (uint32_t y = 0; y < h_; ++y) {
      const uint8_t* row = bits + (pr % ph) * bpr;
      uint32_t pc = c0;
      for (uint32_t x = 0; x < w_; ++x) {
        const uint32_t c = pc % pw;
        Put(x, y, ((row[c / 8] >> (7 - c % 8)) & 1) ? fg : bg);
        if ((x + 1) % cols_per == 0) pc += pcols;
      }
      if ((y + 1) % rows_per == 0) pr += prows;
    }
    // A monochrome pattern paints every pixel.
    std::memset(s_.mask, 0xFF, r_.maskSize);
    return 0;
  }

  // Repeats each pattern pixel a whole number of times. The mask leaves out the background: by
  // palette index in the indexed format, where different colours can share an entry, and by colour
  // in the others.
  int16_t ColourPattern(const uint8_t* bits, uint32_t pw, uint32_t ph, uint32_t bpr, uint32_t phase) {
    Clear(true);
    // Both are at least 1 because PatternFrom refuses a pattern larger than the cell; the modulo
    // tests below depend on it.
    const uint32_t across = w_ / pw, down = h_ / ph;
    const uint32_t c0 = (r_.originColumn % w_) / across + phase;
    uint32_t pr = (r_.originRow % h_) / down;
    for (uint32_t y = 0; y < h_; ++y) {
      const uint8_t* row = bits + (pr % ph) * 3 * bpr;
      uint32_t pc = c0;
      for (uint32_t x = 0; x < w_; ++x) {
        const uint32_t c = pc % pw;
        const uint32_t colour = uint32_t{row[c]} | uint32_t{row[bpr + c]} << 8 | uint32_t{row[2 * bpr + c]} << 16;
        const Ink k = OfColour(colour, colour);
        Put(x, y, k);
        // Pixels of the background colour stay transparent.
        Mask(x, y, f_ == Format::kIndex ? k.level != s_.backgroundLevel : colour != (s_.background & 0xFFFFFF));
        if ((x + 1) % across == 0) ++pc;
      }
      if ((y + 1) % down == 0) ++pr;
    }
    return 0;
  }

  RLRENDERER& r_;
  RLPLAYSTATE& s_;
  Format f_;
  // Mono and mask rows are w_ / 8 bytes long, which counts on a width that is a multiple of 8.
  uint32_t w_, h_;
};

}  // namespace

int16_t RLRealizeBrushMono(RLRENDERER* r) { return Realiser(*r, Format::kMono).Run(); }
int16_t RLRealizeBrushPlane3(RLRENDERER* r) { return Realiser(*r, Format::kPlanes).Run(); }
int16_t RLRealizeBrushIndex8(RLRENDERER* r) { return Realiser(*r, Format::kIndex).Run(); }
int16_t RLRealizeBrushRGB24(RLRENDERER* r) { return Realiser(*r, Format::kRgb).Run(); }
