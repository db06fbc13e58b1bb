// GDI handle tables, stock objects and the objects themselves.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/ui/gdi_internal.h"

namespace ui {

using namespace detail;

namespace detail {

namespace {

// Objects and contexts sit in separate maps but draw their handle values from the one counter
// next, so a value never names both. Values are not handed out again after an erase, so a stale
// handle finds nothing instead of a newer object.
struct Tables {
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  std::unordered_map<uintptr_t, std::unique_ptr<Dc>> dcs;
  uintptr_t next = 0x100;  // values below 32 name the system colour brushes
  HGDIOBJ stock[18] = {};
  HGDIOBJ sys_brush[kSysColorCount] = {};
  HGDIOBJ default_bitmap = nullptr;
  COLORREF sys[kSysColorCount] = {
      0xC0C0C0, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
      0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080,
      0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x000000, 0xE1FFFF};
};

// Takes the tables as an argument because it also runs inside the initialiser in T(), where
// calling T() again would re-enter a static still being built.
HGDIOBJ AddLocked(Tables& t, std::shared_ptr<GdiObject> obj) {
  uintptr_t v = t.next;
  t.next += 4;
  t.objects[v] = std::move(obj);
  return reinterpret_cast<HGDIOBJ>(v);
}

// Copies at most 31 characters of the face name, which leaves the last slot of lfFaceName for the
// terminator.
LOGFONTW MakeLogFont(LONG height, LONG weight, const char16_t* face, BYTE pitch_family = 0) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfPitchAndFamily = pitch_family;
  for (int i = 0; face[i] && i < 31; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

// Builds the tables on first use. They are never freed, so code that runs during static
// destruction can still look up handles.
Tables& T() {
  static Tables* t = [] {
    auto* tb = new Tables;
    // The stock flag set by these three helpers is what makes DeleteObject report success and yet
    // keep the object.
    auto brush = [&](COLORREF c, UINT style) {
      auto b = std::make_shared<BrushObj>();
      b->stock = true;
      b->lb.lbStyle = style;
      b->lb.lbColor = c;
      return AddLocked(*tb, b);
    };
    auto pen = [&](COLORREF c, UINT style) {
      auto p = std::make_shared<PenObj>();
      p->stock = true;
      p->lp.lopnStyle = style;
      p->lp.lopnWidth.x = 1;
      p->lp.lopnColor = c;
      return AddLocked(*tb, p);
    };
    auto font = [&](const LOGFONTW& lf) {
      auto f = std::make_shared<FontObj>();
      f->stock = true;
      f->lf = lf;
      f->rf = ResolveFont(lf);
      return AddLocked(*tb, f);
    };
    // A slot of stock that gets no assignment below stays null, and GetStockObject returns that
    // null for it.
    tb->stock[WHITE_BRUSH] = brush(0xFFFFFF, BS_SOLID);
    tb->stock[LTGRAY_BRUSH] = brush(0xC0C0C0, BS_SOLID);
    tb->stock[GRAY_BRUSH] = brush(0x808080, BS_SOLID);
    tb->stock[DKGRAY_BRUSH] = brush(0x404040, BS_SOLID);
    tb->stock[BLACK_BRUSH] = brush(0x000000, BS_SOLID);
    tb->stock[NULL_BRUSH] = brush(0, BS_NULL);
    tb->stock[WHITE_PEN] = pen(0xFFFFFF, PS_SOLID);
    tb->stock[BLACK_PEN] = pen(0x000000, PS_SOLID);
    tb->stock[NULL_PEN] = pen(0, PS_NULL);
    tb->stock[ANSI_FIXED_FONT] = font(MakeLogFont(-13, 400, u"Courier", FIXED_PITCH | FF_MODERN));
    tb->stock[ANSI_VAR_FONT] = font(MakeLogFont(-11, 400, u"MS Sans Serif"));
    tb->stock[SYSTEM_FONT] = font(MakeLogFont(16, 700, u"System"));
    tb->stock[DEVICE_DEFAULT_FONT] = tb->stock[SYSTEM_FONT];
    tb->stock[SYSTEM_FIXED_FONT] = font(MakeLogFont(16, 400, u"Fixedsys", FIXED_PITCH | FF_MODERN));
    tb->stock[DEFAULT_GUI_FONT] = font(MakeLogFont(-11, 400, u"MS Shell Dlg"));
    for (int i = 0; i < kSysColorCount; ++i) {
      tb->sys_brush[i] = brush(tb->sys[i], BS_SOLID);
      // Goes to the map directly, since Obj would call T() before it has finished. With sys_index
      // set, BrushValue takes the colour from sys at the time of drawing, not from the brush's own
      // record.
      static_cast<BrushObj*>(tb->objects[reinterpret_cast<uintptr_t>(tb->sys_brush[i])].get())->sys_index = i;
    }
    // The 1 x 1 monochrome bitmap that AddDc selects into each new memory context. They all share
    // this one object and its surface.
    auto bm = std::make_shared<BitmapObj>();
    bm->stock = true;
    bm->surface = std::make_shared<Surface>(1, 1, 1);
    tb->default_bitmap = AddLocked(*tb, bm);
    return tb;
  }();
  return *t;
}

// Keeps the count that DeleteObject checks. A null or unknown handle finds no object and is
// skipped, so either side may be null.
void Select(HGDIOBJ old_h, HGDIOBJ new_h) {
  if (GdiObject* o = Obj(old_h)) --o->selected;
  if (GdiObject* o = Obj(new_h)) ++o->selected;
}

}  // namespace

std::recursive_mutex& GdiLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

// Small values stand for system colour brushes: handle 6 leads to sys_brush[5]. The recursion goes
// one level deep, because the handles stored there start at 0x100 and take the map path. Null
// misses the map and gives null.
GdiObject* Obj(HGDIOBJ h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  Tables& t = T();
  if (v > 0 && v <= kSysColorCount) return Obj(t.sys_brush[v - 1]);  // (HBRUSH)(COLOR_x + 1)
  auto it = t.objects.find(v);
  return it == t.objects.end() ? nullptr : it->second.get();
}

Dc* DcOf(HDC h) {
  auto& dcs = T().dcs;
  auto it = dcs.find(reinterpret_cast<uintptr_t>(h));
  return it == dcs.end() ? nullptr : it->second.get();
}

HGDIOBJ AddObject(std::unique_ptr<GdiObject> obj) { return AddLocked(T(), std::shared_ptr<GdiObject>(std::move(obj))); }

// Gives a new context its default selections and counts each of them, so that a later
// SwapSelection away from them balances. The caller must have set kind: a memory context has its
// surface and bounds replaced by those of the default bitmap, while other kinds keep what the
// caller filled in.
HDC AddDc(std::unique_ptr<Dc> dc) {
  Tables& t = T();
  dc->st.pen = t.stock[BLACK_PEN];
  dc->st.brush = t.stock[WHITE_BRUSH];
  dc->st.font = t.stock[SYSTEM_FONT];
  Select(nullptr, dc->st.pen);
  Select(nullptr, dc->st.brush);
  Select(nullptr, dc->st.font);
  if (dc->kind == Dc::Memory) {
    dc->st.bitmap = t.default_bitmap;
    Select(nullptr, dc->st.bitmap);
    dc->surface = static_cast<BitmapObj*>(Obj(dc->st.bitmap))->surface;
    dc->bounds = RECT{0, 0, 1, 1};
  }
  uintptr_t v = t.next;
  t.next += 4;
  t.dcs[v] = std::move(dc);
  return reinterpret_cast<HDC>(v);
}

// Erases the context without touching selection counts. Whatever it still holds must first be
// released through SwapSelection, otherwise DeleteObject keeps refusing those objects unless they
// are stock.
void RemoveDc(HDC dc) { T().dcs.erase(reinterpret_cast<uintptr_t>(dc)); }

void SwapSelection(HGDIOBJ old_h, HGDIOBJ new_h) { Select(old_h, new_h); }

HDC MakeSurfaceDc(std::shared_ptr<Surface> surface, POINT origin, RECT bounds, HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto dc = std::make_unique<Dc>();
  // Must read surface before the next line moves it away. A null surface makes a Screen context,
  // for which EffectiveClip is empty.
  dc->kind = surface ? Dc::Window : Dc::Screen;
  dc->surface = std::move(surface);
  dc->origin = origin;
  dc->bounds = bounds;
  dc->hwnd = hwnd;
  return AddDc(std::move(dc));
}

// Falls back to the system font when the selected handle does not name a font, so callers get a
// resolved font in either case.
const ResolvedFont* CurrentFont(Dc& dc) {
  if (auto* f = ObjAs<FontObj>(dc.st.font, ObjKind::Font)) return f->rf;
  return static_cast<FontObj*>(Obj(T().stock[SYSTEM_FONT]))->rf;
}

// Intersects the context's bounds, its clip if there is one, and the surface. With bounds 10 to
// 110, a clip of 50 to 200 and a surface 100 wide, the horizontal range is 50 to 100. Without a
// surface the result is empty.
RECT EffectiveClip(const Dc& dc) {
  RECT r = dc.bounds;
  if (dc.st.has_clip) {
    r.left = std::max(r.left, dc.st.clip.left), r.top = std::max(r.top, dc.st.clip.top);
    r.right = std::min(r.right, dc.st.clip.right), r.bottom = std::min(r.bottom, dc.st.clip.bottom);
  }
  if (dc.surface) {
    r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, dc.surface->width()), r.bottom = std::min<LONG>(r.bottom, dc.surface->height());
  } else {
    r = RECT{};
  }
  // Parts that do not overlap leave crossed edges, such as left 120 and right 100. Pulling right
  // up to 120 gives a width of zero, so callers never see a negative size.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// A handle that is not a brush counts as hollow, like BS_NULL. Check hollow before using the
// result: 0 is returned for a hollow brush and for a missing surface, but can also be a real pixel
// value.
uint32_t BrushValue(Dc& dc, HGDIOBJ brush, bool* hollow) {
  auto* b = ObjAs<BrushObj>(brush, ObjKind::Brush);
  *hollow = !b || b->lb.lbStyle == BS_NULL;
  if (*hollow || !dc.surface) return 0;
  COLORREF c = b->sys_index >= 0 ? T().sys[b->sys_index] : b->lb.lbColor;
  return dc.surface->FromColorref(c);
}

// An index out of range gives 0, which reads the same as black.
COLORREF SysColor(int index) { return index >= 0 && index < kSysColorCount ? T().sys[index] : 0; }

// Changes the table and the brush record together, so brush handles already given out follow the
// new colour. The mask keeps the 24 colour bits.
void SetSysColorLocked(int index, COLORREF c) {
  if (index < 0 || index >= kSysColorCount) return;
  T().sys[index] = c & 0xFFFFFF;
  if (auto* b = ObjAs<BrushObj>(T().sys_brush[index], ObjKind::Brush)) b->lb.lbColor = c & 0xFFFFFF;
}

}  // namespace detail

HGDIOBJ GetStockObject(int which) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  // 18 is the size of Tables::stock and has to change with it.
  if (which < 0 || which >= 18) return nullptr;
  return T().stock[which];
}

COLORREF GetSysColor(int index) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  return SysColor(index);
}

HBRUSH GetSysColorBrush(int index) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return static_cast<HBRUSH>(T().sys_brush[index]);
}

// Keeps the low four bits of the style, which hold the line style, and raises a width of 0 or less
// to 1.
HPEN CreatePen(int style, int width, COLORREF colour) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto p = std::make_unique<PenObj>();
  p->lp.lopnStyle = static_cast<UINT>(style) & 0xF;
  p->lp.lopnWidth.x = width < 1 ? 1 : width;
  p->lp.lopnColor = colour & 0xFFFFFF;
  return static_cast<HPEN>(AddObject(std::move(p)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto b = std::make_unique<BrushObj>();
  b->lb = *lb;
  b->lb.lbStyle = lb->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;  // hatches and patterns draw solid
  b->lb.lbColor &= 0xFFFFFF;
  return static_cast<HBRUSH>(AddObject(std::move(b)));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  LOGBRUSH lb;
  lb.lbColor = colour;
  return CreateBrushIndirect(&lb);
}

// Depth 1 stays monochrome and any other depth is stored as 32 bits. Source pixels are read for
// depths 1, 24 and 32; for other depths bits is not looked at.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || planes != 1) return nullptr;
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto b = std::make_unique<BitmapObj>();
  int depth = bpp == 1 ? 1 : 32;
  b->surface = std::make_shared<Surface>(width, height, depth);
  if (bits) {  // rows top-down, each padded to 16 bits
    const auto* src = static_cast<const uint8_t*>(bits);
    if (bpp == 1) {
      // A width of 17 gives (17 + 15) / 16 = 2 words, so 4 bytes a row. The leftmost pixel is the
      // high bit of its byte: x = 10 is in byte 1, shifted down by 5.
      size_t row = size_t((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b->surface->Set(x, y, (src[y * row + x / 8] >> (7 - x % 8)) & 1);
    } else if (bpp == 32 || bpp == 24) {
      // At 24 bits a width of 3 takes 72 bits, which rounds up to 5 words or 10 bytes a row.
      size_t px = bpp / 8, row = ((size_t(width) * bpp + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = src + y * row + x * px;
          // Source bytes run blue, green, red, which makes the value 0xRRGGBB. The fourth byte of
          // a 32-bit pixel is dropped.
          b->surface->Set(x, y, uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
    }
  }
  return static_cast<HBITMAP>(AddObject(std::move(b)));
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

// Monochrome only for a memory context whose current surface is monochrome. A new memory context
// holds the default 1 x 1 bitmap, so it yields 1-bit bitmaps until a colour bitmap is selected.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  bool mono = false;
  {
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    Dc* d = DcOf(dc);
    if (!d) return nullptr;
    mono = d->kind == Dc::Memory && d->surface && d->surface->mono();
  }
  // An empty or negative size gives a 1 x 1 monochrome bitmap, not a failure.
  if (width <= 0 || height <= 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
  // Cleared before any check, so a failed call leaves the caller with null.
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int bpp = h.biBitCount;
  // The sign of the height gives the row order, positive meaning bottom-up. Its magnitude is the
  // size, and the sign goes to Surface as the last argument below.
  LONG w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if ((bpp != 1 && bpp != 24 && bpp != 32) || h.biCompression != BI_RGB || w <= 0 || ht <= 0 || w > 32768 ||
      ht > 32768)
    return nullptr;
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto b = std::make_unique<BitmapObj>();
  b->dib = true;
  b->surface = std::make_shared<Surface>(w, ht, bpp, h.biHeight > 0);
  if (bpp == 1)
    for (int i = 0; i < 2; ++i) {
      const RGBQUAD& q = info->bmiColors[i];
      // Packs a colour as 0xRRGGBB: red 255, green 128, blue 0 becomes 0xFF8000. A 1-bit header
      // must be followed by two colour entries.
      b->surface->palette[i] = uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
    }
  // The caller draws through this pointer straight into the surface, so it is good only while the
  // surface lives.
  if (bits) *bits = b->surface->bits();
  return static_cast<HBITMAP>(AddObject(std::move(b)));
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto f = std::make_unique<FontObj>();
  f->lf = *lf;
  // Ends the name even if the caller filled all 32 characters. Resolving happens once, here, and
  // drawing then reuses rf through CurrentFont.
  f->lf.lfFaceName[31] = 0;
  f->rf = ResolveFont(f->lf);
  return static_cast<HFONT>(AddObject(std::move(f)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCWSTR face) {
  LOGFONTW lf;
  lf.lfHeight = height, lf.lfWidth = width, lf.lfEscapement = escapement, lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0, lf.lfUnderline = underline ? 1 : 0, lf.lfStrikeOut = strikeout ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(charset), lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision), lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  for (int i = 0; face && face[i] && i < 31; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// The order of the checks matters. A small system colour value resolves to a stock brush and
// returns before the erase, so the erase works only on values that are real keys of the map.
BOOL DeleteObject(HGDIOBJ obj) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  GdiObject* o = Obj(obj);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  if (o->selected > 0) return FALSE;  // still selected into a context
  T().objects.erase(reinterpret_cast<uintptr_t>(obj));
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  // Turns away handles of other kinds, which DeleteObject would delete. Its nested lock is fine
  // because the GDI lock is recursive.
  if (!ObjAs<IconObj>(icon, ObjKind::Icon)) return FALSE;
  return DeleteObject(icon);
}

DWORD GetObjectType(HGDIOBJ obj) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  // Window and screen contexts both report OBJ_DC. Icons fall to the default below and report 0,
  // like an unknown handle.
  if (Dc* d = DcOf(static_cast<HDC>(obj))) return d->kind == Dc::Memory ? OBJ_MEMDC : OBJ_DC;
  GdiObject* o = Obj(obj);
  if (!o) return 0;
  switch (o->kind) {
    case ObjKind::Pen: return OBJ_PEN;
    case ObjKind::Brush: return OBJ_BRUSH;
    case ObjKind::Bitmap: return OBJ_BITMAP;
    case ObjKind::Font: return OBJ_FONT;
    default: return 0;
  }
}

int GetObjectW(HGDIOBJ obj, int size, void* out) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  GdiObject* o = Obj(obj);
  if (!o) return 0;
  // A null out asks for the size needed. A buffer that is too small gets nothing written and the
  // result is 0; there are no partial copies.
  auto give = [&](const auto& rec) -> int {
    int n = static_cast<int>(sizeof rec);
    if (!out) return n;
    if (size < n) return 0;
    std::memcpy(out, &rec, sizeof rec);
    return n;
  };
  switch (o->kind) {
    case ObjKind::Pen: return give(static_cast<PenObj*>(o)->lp);
    case ObjKind::Brush: {
      LOGBRUSH lb = static_cast<BrushObj*>(o)->lb;
      if (static_cast<BrushObj*>(o)->sys_index >= 0) lb.lbColor = SysColor(static_cast<BrushObj*>(o)->sys_index);
      return give(lb);
    }
    case ObjKind::Font: return give(static_cast<FontObj*>(o)->lf);
    case ObjKind::Bitmap:
    case ObjKind::Icon: {
      const Surface& s = o->kind == ObjKind::Bitmap ? *static_cast<BitmapObj*>(o)->surface
                                                    : *static_cast<IconObj*>(o)->pixels;
      BITMAP bm;
      bm.bmWidth = s.width();
      bm.bmHeight = s.height();
      bm.bmBitsPixel = static_cast<WORD>(s.bpp());
      bm.bmWidthBytes = ((s.width() * s.bpp() + 15) / 16) * 2;
      // Only a DIB section exposes its pixel memory here.
      if (o->kind == ObjKind::Bitmap && static_cast<BitmapObj*>(o)->dib)
        bm.bmBits = static_cast<BitmapObj*>(o)->surface->bits();
      return give(bm);
    }
  }
  return 0;
}

}  // namespace ui
