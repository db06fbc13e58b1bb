/*
 * Works out the paper geometry of a print page: the sheet, the page laid on it, the colour and
 * black layers' sheets and the effective resolution. DCFillPageGeometry sets the resolutions and
 * asks the printer capabilities for the paper formats, then Layout adjusts them for the context's
 * layout mode. Layout works on signed copies and writes them back clamped at the end. Its helpers
 * answer an effective resolution or a negative status, and some also write offsets and flags into
 * the context.
 */
#include "engine/dc_layout.h"

#include <algorithm>

#include "engine/engine_status.h"
#include "engine/printer_caps.h"

namespace {

constexpr int32_t kPaperIndexKind = 6;  // paper size code -> paper index

// A paper format in signed arithmetic; stored back clamped to 16 bits.
struct Fmt {
  int32_t w = 0, h = 0;
  int32_t minL = 0, minR = 0, minT = 0, minB = 0;
  int32_t l = 0, r = 0, t = 0, b = 0;
  int32_t portraitAngle = 0, landscapeAngle = 0;

  // The printable size leaves out l, r, t and b; the min margins are a second set that is carried
  // along separately.
  int32_t PrintW() const { return w - l - r; }
  int32_t PrintH() const { return h - t - b; }
  int32_t Rotation(uint16_t orientation) const { return orientation == 2 ? landscapeAngle : portraitAngle; }
};

bool Turned(int32_t rotation) { return rotation == 90 || rotation == 270; }

Fmt Load(const PAPERFORMAT& p) {
  return {p.width, p.height, p.minLeft, p.minRight, p.minTop, p.minBottom,
          p.left,  p.right,  p.top,     p.bottom,   p.portraitAngle, p.landscapeAngle};
}

// Negative results of the layout arithmetic, such as a margin below zero, are stored as 0.
uint16_t Clamp16(int32_t v) { return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 0xFFFF)); }

void Store(const Fmt& f, PAPERFORMAT* p) {
  p->width = Clamp16(f.w), p->height = Clamp16(f.h);
  p->minLeft = Clamp16(f.minL), p->minRight = Clamp16(f.minR);
  p->minTop = Clamp16(f.minT), p->minBottom = Clamp16(f.minB);
  p->left = Clamp16(f.l), p->right = Clamp16(f.r), p->top = Clamp16(f.t), p->bottom = Clamp16(f.b);
  p->portraitAngle = Clamp16(f.portraitAngle), p->landscapeAngle = Clamp16(f.landscapeAngle);
}

int32_t Div(int32_t a, int32_t b) { return b ? a / b : 0; }

// A quarter turn: width and height exchanged, each side takes the margins
// of the side before it (left <- top <- right <- bottom <- left), the two
// rotation angles exchanged.
Fmt Turn(const Fmt& s) {
  // Every value is read from s, since f is overwritten on the way. A 100 x 200 sheet with left 1,
  // top 2, right 3, bottom 4 becomes 200 x 100 with left 2, top 3, right 4, bottom 1.
  Fmt f = s;
  f.w = s.h, f.h = s.w;
  f.minL = s.minT, f.minT = s.minR, f.minR = s.minB, f.minB = s.minL;
  f.l = s.t, f.t = s.r, f.r = s.b, f.b = s.l;
  f.portraitAngle = s.landscapeAngle, f.landscapeAngle = s.portraitAngle;
  return f;
}

// The sheet at another resolution: horizontal dimensions times x_num/x_den,
// vertical ones times y_num/y_den.
Fmt Rescaled(const Fmt& s, int32_t x_num, int32_t x_den, int32_t y_num, int32_t y_den) {
  Fmt f = s;
  auto x = [&](int32_t v) { return x_num == x_den ? v : Div(v * x_num, x_den); };
  auto y = [&](int32_t v) { return y_num == y_den ? v : Div(v * y_num, y_den); };
  f.w = x(s.w), f.minL = x(s.minL), f.minR = x(s.minR), f.l = x(s.l), f.r = x(s.r);
  f.h = y(s.h), f.minT = y(s.minT), f.minB = y(s.minB), f.t = y(s.t), f.b = y(s.b);
  return f;
}

int16_t Clamp16s(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Applies one layout mode to a page. The constructor copies the resolution and orientation, so
// these must be set in the page data before it is built.
class Layout {
 public:
  Layout(DeviceContext& c, PUBLICPAGEDATA& pd, PrinterCaps& caps, const DCSETUP& setup)
      : c_(c), pd_(pd), caps_(caps), setup_(setup), gx_(pd.xRes), gy_(pd.yRes), orientation_(pd.orientation) {}

  int32_t Run();

 private:
  // The fit of layouts 1 and 2: page P scaled into sheet S; answers the
  // effective resolution.
  int32_t Fit(Fmt& S, Fmt& P);
  int32_t NUp(Fmt& S, Fmt& P);
  int32_t Booklet(Fmt& S, Fmt& P);
  int32_t Doubled(Fmt& S, Fmt& P);
  // The third paper's format at the graphics resolution.
  int32_t ThirdPaper(Fmt* out);

  DeviceContext& c_;
  PUBLICPAGEDATA& pd_;
  PrinterCaps& caps_;
  const DCSETUP& setup_;
  const int32_t gx_, gy_;
  const uint16_t orientation_;
  bool sheetFollows_ = false;  // the colour and black sheets follow S
};

// Uses the smaller of the two percentages, so the page fits both ways. A printable 5000 x 7000
// page on a printable 4000 x 5000 sheet gives min(71, 80) = 71 percent, which at 600 dpi is an
// effective 426. Both arguments change: P is scaled, and S gives up some margin.
int32_t Layout::Fit(Fmt& S, Fmt& P) {
  const int32_t sph = S.PrintH(), spw = S.PrintW(), pph = P.PrintH(), ppw = P.PrintW();
  // A sheet without printable room still scales by at least 1 percent.
  const int32_t s = (pph > 0 && ppw > 0) ? std::max(1, std::min(sph * 100 / pph, spw * 100 / ppw)) : 100;
  const int32_t e = ScaleRound(s, gx_, 100);
  auto scale = [&](int32_t v) { return ScaleRound(e, v, gx_); };
  const int32_t pw = scale(ppw), ph = scale(pph);
  P.minL = scale(P.minL), P.minR = scale(P.minR), P.minT = scale(P.minT), P.minB = scale(P.minB);
  P.l = scale(P.l), P.r = scale(P.r), P.t = scale(P.t), P.b = scale(P.b);
  // The size is rebuilt from the scaled printable size plus the minimum margins, not scaled from
  // the old width and height.
  P.w = pw + P.minL + P.minR;
  P.h = ph + P.minT + P.minB;

  // The sheet's printable width (height on a turned sheet) grows to a
  // multiple of 8 into its right (top, bottom) margins.
  const int32_t rotation = S.Rotation(orientation_);
  const int32_t printable = Turned(rotation) ? S.PrintH() : S.PrintW();
  if (printable >= 0) {
    // The distance to the next multiple of 8: 4001 gives 7 and 4000 gives 0. A margin smaller than
    // that stops at 0.
    const int32_t grow = 7 - (printable + 7) % 8;
    int32_t& min_margin = rotation == 90 ? S.minT : rotation == 270 ? S.minB : S.minR;
    int32_t& margin = rotation == 90 ? S.t : rotation == 270 ? S.b : S.r;
    min_margin = std::max(0, min_margin - grow);
    margin = std::max(0, margin - grow);
  }
  sheetFollows_ = true;
  // Only a page kept above 90 percent is shifted, by twice the amount the sheet's margin exceeds
  // the page's: margins of 100 and 60 add 80.
  if (s > 90) {
    c_.extraOffsetX = Clamp16s(c_.extraOffsetX + 2 * std::max(0, S.l - P.l));
    c_.extraOffsetY = Clamp16s(c_.extraOffsetY + 2 * std::max(0, S.t - P.t));
  }
  return e;
}

int32_t Layout::NUp(Fmt& S, Fmt& P) {
  static const int32_t kGrid[5][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 4}, {4, 4}};
  // A choice above 4 falls back to the 1 x 1 grid; choices 0 to 4 put 1, 2, 4, 8 or 16 pages on a
  // sheet.
  const uint16_t choice = c_.nUpChoice <= 4 ? c_.nUpChoice : 0;
  int32_t cc = kGrid[choice][0], d = kGrid[choice][1];
  const bool turned = Turned(P.Rotation(orientation_));
  if (turned) std::swap(cc, d);
  const int32_t W = S.w, H = S.h;
  int32_t g, f;
  // g is the room for the page's height and f for its width. In an unequal grid the height runs
  // along the sheet's width, so W and H change places and the sheet is turned at the end.
  if (cc == d) {
    g = turned ? (H - S.t - S.b) / cc : (H - 2 * std::max(S.t, S.b)) / cc;
    f = turned ? (W - 2 * std::max(S.l, S.r)) / d : (W - S.l - S.r) / d;
  } else {
    g = turned ? (W - 2 * std::max(S.l, S.r)) / cc : (W - S.l - S.r) / cc;
    f = turned ? (H - S.t - S.b) / d : (H - 2 * std::max(S.t, S.b)) / d;
  }
  // The page keeps its aspect within the cell.
  int32_t o = Div(P.w * g, P.h);
  if (o >= f) {
    o = f;
    g = Div(P.h * f, P.w);
  }
  // Continuing that example at 600 dpi, both quotients are 240. The smaller one is taken, and the
  // cell size is then cut down to multiples of 8.
  const int32_t u = std::min(Div(gx_ * g, P.h), Div(gx_ * o, P.w));
  const int32_t A = Div(P.h * u, gx_) / 8 * 8;
  const int32_t D = Div(P.w * u, gx_) / 8 * 8;
  int32_t left, top;
  if (cc == d) {
    left = (W - d * D) / 2 - S.minL;
    top = (H - cc * A) / 2 - S.minT;
  } else {
    const int32_t E = (W - cc * A) / 2, G = (H - d * D) / 2;
    if (turned) {
      top = E - S.minL;
      left = G - S.minB;
    } else {
      left = G - S.minT;
      top = E - S.minR;
    }
  }
  // From here the page's minimum left and top margins carry the position of the centred grid, and
  // its other margins are zero.
  P.minL = left, P.minT = top, P.minR = 0, P.minB = 0;
  P.l = P.r = P.t = P.b = 0;
  P.w = D, P.h = A;
  if (cc != d) {
    S = Turn(S);
    sheetFollows_ = true;
  }
  return u;
}

// Leaves the output untouched when a capability call fails, and hands its negative status on.
int32_t Layout::ThirdPaper(Fmt* out) {
  uint16_t index = 0;
  int32_t st = caps_.ConvertPaperSizes(kPaperIndexKind, c_.paperSize3, &index);
  if (st < 0) return st;
  PAPERFORMAT f{};
  st = caps_.GetPaperFormat(&f, index, Clamp16(gx_), Clamp16(gy_), orientation_, setup_.customWidth,
                            setup_.customHeight);
  if (st < 0) return st;
  *out = Load(f);
  return 0;
}

int32_t Layout::Booklet(Fmt& S, Fmt& P) {
  // Read before the turn, which exchanges the two rotation angles; the offsets below need the
  // original answer.
  const bool turned = Turned(S.Rotation(orientation_));
  if (turned) {
    S.w /= 2;
    S.minL = S.minR = std::max(S.minL, S.minR);
  } else {
    // Halving and then turning makes a 4960 x 7016 sheet into a 3508 x 4960 one. The halved
    // direction gets equal minimum margins, the larger of its two.
    S.h /= 2;
    S.minT = S.minB = std::max(S.minT, S.minB);
  }
  S = Turn(S);
  P = S;
  sheetFollows_ = true;
  int32_t e = gx_;
  if (c_.bookletFit) {
    Fmt third;
    if (int32_t st = ThirdPaper(&third); st < 0) return st;
    Fmt sheet = S;
    e = Fit(third, P);
    S = sheet;
    // These offsets replace what Fit added in that direction; the other direction keeps Fit's
    // addition.
    if (turned)
      c_.extraOffsetY = Clamp16s(2 * std::max(0, P.b - S.b));
    else
      c_.extraOffsetX = Clamp16s(2 * std::max(0, P.r - S.r));
  }
  return e;
}

int32_t Layout::Doubled(Fmt& S, Fmt& P) {
  if (Turned(S.Rotation(orientation_)))
    S.minL = S.minR = std::max(S.minL, S.minR);
  else
    S.minT = S.minB = std::max(S.minT, S.minB);
  S = Turn(S);
  P = S;
  sheetFollows_ = true;
  const bool switched = c_.layoutMode == 512 && setup_.thirdPaperSwitch != 0;
  if (!switched) {
    // Asked again after the turn, so the exchanged angles decide which direction doubles: 1
    // records the height, 2 the width.
    if (Turned(S.Rotation(orientation_))) {
      P.h *= 2, P.minT *= 2, P.minB *= 2, P.t *= 2, P.b *= 2;
      c_.doubling = 1;
    } else {
      P.w *= 2, P.minL *= 2, P.minR *= 2, P.l *= 2, P.r *= 2;
      c_.doubling = 2;
    }
  }
  Fmt third;
  if (int32_t st = ThirdPaper(&third); st < 0) return st;
  const Fmt sheet = S;
  int32_t e = gx_;
  // Mode 256 fits the third paper into the doubled page, mode 512 the doubled page into the third
  // paper. With the switch on, the third paper becomes the page unscaled.
  if (c_.layoutMode == 256) {
    Fmt doubled = P;
    P = third;
    e = Fit(doubled, P);
  } else if (!switched) {
    e = Fit(third, P);
  } else {
    P = third;
    c_.thirdPaperTaken = 1;
  }
  S = sheet;
  return e;
}

int32_t Layout::Run() {
  Fmt S = Load(pd_.sheet), P = Load(pd_.page);
  int32_t e = gx_;
  switch (c_.layoutMode) {
    case 1:
    case 2:
      e = Fit(S, P);
      break;
    case 4: {
      const bool turned = Turned(P.Rotation(orientation_));
      if (turned)
        P.minL = P.minR = P.l = P.r = 0;
      else
        P.minT = P.minB = P.t = P.b = 0;
      c_.bannerPaperIndex = pd_.paperIndex;
      break;
    }
    case 8: {
      const int32_t n = c_.enlargeFactor;
      Fmt enlarged = S;
      enlarged.w *= n, enlarged.h *= n;
      enlarged.minL *= n, enlarged.minR *= n, enlarged.minT *= n, enlarged.minB *= n;
      enlarged.l *= n, enlarged.r *= n, enlarged.t *= n, enlarged.b *= n;
      if (c_.paperSize2 != c_.paperSize1) {
        // The document's page fitted into the enlarged sheet; the sheet
        // itself stays as it is.
        const bool follows = sheetFollows_;
        // Fit works on a local sheet here and sets the flag for it, so the earlier value is put
        // back; the layers' sheets must not be recomputed.
        e = Fit(enlarged, P);
        sheetFollows_ = follows;
      } else {
        P = enlarged;
        // The page is n times the sheet, so its effective resolution grows likewise: 600 with a
        // factor of 3 gives 1800.
        e = gx_ * n;
      }
      break;
    }
    case 16:
      e = NUp(S, P);
      break;
    case 32:
      e = Booklet(S, P);
      break;
    case 256:
    case 512:
      e = Doubled(S, P);
      break;
    default:
      break;
  }
  // A negative value is a failed paper lookup. Returning before the stores leaves the sheet and
  // page formats as they were loaded.
  if (e < 0) return e;
  Store(S, &pd_.sheet);
  Store(P, &pd_.page);
  pd_.effectiveRes = Clamp16(e);
  if (sheetFollows_) {
    Store(Rescaled(S, pd_.colourXRes, gx_, pd_.colourYRes, gy_), &pd_.colourSheet);
    Store(Rescaled(S, pd_.blackXRes, gx_, pd_.blackYRes, gy_), &pd_.blackSheet);
  }
  return 0;
}

uint16_t PrintModeWord(const PrintMode& m, size_t at) {
  // Low byte first: 0x58 followed by 0x02 reads as 600.
  return static_cast<uint16_t>(m.bytes[at] | m.bytes[at + 1] << 8);
}

}  // namespace

int32_t ScaleRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  // The product is taken in 64 bits and kept in hundredths so that adding 50 rounds a half up: 7 *
  // 5 / 2 gives 1750, then 18.
  const int64_t hundredths = int64_t{a} * b * 100 / c;
  return static_cast<int32_t>((hundredths + 50) / 100);
}

int32_t DCFillPageGeometry(DeviceContext& context, PUBLICPAGEDATA& page, PrinterCaps& caps, const DCSETUP& setup) {
  // Refused before anything is written to the page; the layout divides by these values.
  if (setup.xRes == 0 || setup.yRes == 0) return kEngBadArg;
  page.xRes = setup.xRes;
  page.yRes = setup.yRes;

  // Resolutions of the layers: black 300 x 300 and colour the graphics
  // resolution where the print mode gives none.
  uint16_t bx = PrintModeWord(page.printMode, 4), by = PrintModeWord(page.printMode, 6);
  // One missing axis replaces both, so a layer never mixes a given value with a default.
  if (bx == 0 || by == 0) bx = by = 300;
  uint16_t cx = PrintModeWord(page.printMode, 10), cy = PrintModeWord(page.printMode, 12);
  if (cx == 0 || cy == 0) cx = setup.xRes, cy = setup.yRes;
  if (setup.orientation == 2) std::swap(bx, by), std::swap(cx, cy);
  page.blackXRes = bx, page.blackYRes = by;
  page.colourXRes = cx, page.colourYRes = cy;
  page.customWidth = setup.customWidth;
  page.customHeight = setup.customHeight;
  page.orientation = setup.orientation;
  page.pageWord24 = setup.pageWord24;
  page.pageScan = 0;

  // The sheet is the second paper where the layout prints the page on
  // another paper; else both are the first.
  const uint16_t layout = context.layoutMode;
  const bool two_papers = layout == 1 || layout == 2 || layout == 16 ||
                          (layout == 8 && context.paperSize2 != context.paperSize1);
  const uint16_t sheet_code = two_papers ? context.paperSize2 : context.paperSize1;
  const uint16_t page_code = context.paperSize1;
  uint16_t sheet_index = 0, page_index = 0;
  if (int32_t st = caps.ConvertPaperSizes(kPaperIndexKind, sheet_code, &sheet_index); st < 0) return st;
  if (int32_t st = caps.ConvertPaperSizes(kPaperIndexKind, page_code, &page_index); st < 0) return st;
  page.paperSize = sheet_code;
  page.paperIndex = sheet_index;

  const uint16_t o = setup.orientation, w = setup.customWidth, h = setup.customHeight;
  // Each failure returns at once, and the page keeps the fields filled so far.
  if (int32_t st = caps.GetPaperFormat(&page.blackSheet, sheet_index, bx, by, o, w, h); st < 0) return st;
  if (int32_t st = caps.GetPaperFormat(&page.colourSheet, sheet_index, cx, cy, o, w, h); st < 0) return st;
  if (int32_t st = caps.GetPaperFormat(&page.sheet, sheet_index, setup.xRes, setup.yRes, o, w, h); st < 0) return st;
  page.effectiveRes = setup.xRes;
  if (sheet_code != page_code) {
    if (int32_t st = caps.GetPaperFormat(&page.page, page_index, setup.xRes, setup.yRes, o, w, h); st < 0) return st;
  } else {
    page.page = page.sheet;
  }
  // Must come last: Layout starts from the resolutions and formats filled in above.
  return Layout(context, page, caps, setup).Run();
}
