#pragma once
// GDI objects and device contexts behind their handles. One process-wide
// recursive lock guards every object, context and the font engine.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/font_engine.h"
#include "platform/ui/gdi.h"
#include "platform/ui/surface.h"

namespace ui::detail {

std::recursive_mutex& GdiLock();

enum class ObjKind { Pen, Brush, Bitmap, Font, Icon };

struct GdiObject {
  explicit GdiObject(ObjKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  ObjKind kind;
  bool stock = false;
  int selected = 0;  // device contexts holding it
};
struct PenObj : GdiObject {
  PenObj() : GdiObject(ObjKind::Pen) {}
  LOGPEN lp;
};
struct BrushObj : GdiObject {
  BrushObj() : GdiObject(ObjKind::Brush) {}
  LOGBRUSH lb;
  int sys_index = -1;  // a system colour brush follows its colour
};
struct BitmapObj : GdiObject {
  BitmapObj() : GdiObject(ObjKind::Bitmap) {}
  std::shared_ptr<Surface> surface;
  bool dib = false;
};
struct FontObj : GdiObject {
  FontObj() : GdiObject(ObjKind::Font) {}
  LOGFONTW lf;
  const ResolvedFont* rf = nullptr;
};
struct IconObj : GdiObject {
  IconObj() : GdiObject(ObjKind::Icon) {}
  std::shared_ptr<Surface> pixels;  // 32 bits with alpha
};

struct DcState {
  COLORREF text = 0x000000, bk = 0xFFFFFF;
  int bk_mode = OPAQUE, rop2 = R2_COPYPEN, stretch_mode = BLACKONWHITE;
  UINT align = 0;
  POINT pos, viewport, brush_org;
  bool has_clip = false;
  RECT clip;  // device co-ordinates
  int graphics_mode = GM_COMPATIBLE;
  XFORM xform;
  DWORD mapper_flags = 0;
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr;
};

struct Dc {
  enum Kind { Memory, Window, Screen } kind = Memory;
  std::shared_ptr<Surface> surface;  // null: drawing goes nowhere (the screen)
  POINT origin;                      // device position of logical (0, 0) before the viewport
  RECT bounds;                       // what the context may touch, device co-ordinates
  HWND hwnd = nullptr;
  DcState st;
  std::vector<DcState> saved;
  int page_cx = 0, page_cy = 0, page_dpi = 0;  // a printing context's page (print_dc.h)
};

// Drops a printing context's job and page (print_dc.cpp); called without
// the GDI lock.
void ForgetPrintJob(HDC dc);

// Handle tables (GDI lock held).
GdiObject* Obj(HGDIOBJ h);
template <class T>
T* ObjAs(HGDIOBJ h, ObjKind k) {
  GdiObject* o = Obj(h);
  return o && o->kind == k ? static_cast<T*>(o) : nullptr;
}
Dc* DcOf(HDC h);
HGDIOBJ AddObject(std::unique_ptr<GdiObject> obj);
HDC AddDc(std::unique_ptr<Dc> dc);
void RemoveDc(HDC dc);
// Moves a selection from one object to another (either may be null).
void SwapSelection(HGDIOBJ old_h, HGDIOBJ new_h);
// A context drawing into part of a surface (a window's pixels).
HDC MakeSurfaceDc(std::shared_ptr<Surface> surface, POINT origin, RECT bounds, HWND hwnd);

// The world transform (transform.cpp). Linear: its 2 x 2 part is not the
// identity. Page: logical to page space, before the viewport origin.
bool LinearTransform(const DcState& st);
void ToPage(const DcState& st, double x, double y, double* px, double* py);
// The page-space bounding box of a logical rectangle.
RECT PageBox(const DcState& st, RECT r);

// What drawing needs of a context (GDI lock held).
const ResolvedFont* CurrentFont(Dc& dc);
RECT EffectiveClip(const Dc& dc);  // device co-ordinates, inside the surface
uint32_t BrushValue(Dc& dc, HGDIOBJ brush, bool* hollow);
COLORREF SysColor(int index);
void SetSysColorLocked(int index, COLORREF c);

}  // namespace ui::detail
