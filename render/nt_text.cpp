// The NT text path: kernel text packets drawn with the font engine into a
// one-bit canvas and recorded cell by cell through RBStretchDIBits.
#include "render/nt_text.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>

#include "engine/dev_cont.h"
#include "monitor/vp_cap_records.h"
#include "platform/ui/print_dc.h"
#include "render/nt_text_packet.h"
#include "render/page_recorder.h"
#include "render/rl_bytes.h"
#include "render/rp_bodies.h"

namespace {

// Returned when there is no context or no direct page, distinct from the 0 and 1 of the other
// exits.
constexpr int32_t kNoLayer = -1610;
constexpr uint16_t kLandscapeLayout = 32;  // the context's layout mode that turns the canvas
// ROP3 0xB8: where the canvas is white the page stays, where it is black
// the brush paints.
constexpr uint32_t kPaintInk = 0x00B8074A;
// Passed as is to realize the brush and negated when the brush is finished with.
constexpr int16_t kBrushObject = 2;
constexpr uint32_t kBrushBytes = 40;

// Rounding 33 up to a multiple of 32 gives 64; multiple must not be zero.
uint32_t RoundUpToMultiple(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Locks a new zero-filled movable block; null (nothing kept) on failure.
void* AllocLocked(uint32_t size, CSMemObject* object) {
  void* address = nullptr;
  if (CSAllocMemory(size, 0, object, nullptr) != 0 || !*object) return *object = nullptr, nullptr;
  if (CSLockMemory(*object, &address) != 0 || !address) {
    // The block exists but cannot be used, so it is disposed of here rather than left to the
    // caller.
    CSDisposeMemory(*object);
    *object = nullptr;
    return nullptr;
  }
  return address;
}

// Does nothing for a null handle and clears the handle it frees, so a repeated call does no harm.
void FreeLocked(CSMemObject* object) {
  if (!*object) return;
  CSUnlockMemory(*object);
  CSDisposeMemory(*object);
  *object = nullptr;
}

// Needs memoryDc, width and height to be set already. On failure the header block is freed again
// and the caller has only the context to clean up.
bool CreateGlyphCanvas(NTTextState* s) {
  s->info = static_cast<ui::BITMAPINFO*>(AllocLocked(sizeof(ui::BITMAPINFO), &s->infoBlock));
  if (!s->info) return false;
  ui::BITMAPINFOHEADER& h = s->info->bmiHeader;
  h.biSize = 40;
  h.biWidth = s->width;
  h.biHeight = s->height;  // rows bottom-up
  h.biPlanes = 1;
  h.biBitCount = 1;
  h.biCompression = ui::BI_RGB;
  h.biXPelsPerMeter = ui::GetDeviceCaps(s->memoryDc, ui::LOGPIXELSX) * 1000 / 25;
  h.biYPelsPerMeter = ui::GetDeviceCaps(s->memoryDc, ui::LOGPIXELSY) * 1000 / 25;
  h.biClrUsed = 2;
  h.biClrImportant = 0;
  // Index 0 is ink and index 1 is paper, so a blank canvas has its bits set.
  s->info->bmiColors[0] = ui::RGBQUAD{0, 0, 0, 0};
  s->info->bmiColors[1] = ui::RGBQUAD{255, 255, 255, 0};
  // Bitmap rows are padded to 32 bits: a width of 33 pixels takes 8 bytes.
  s->rowBytes = RoundUpToMultiple(static_cast<uint32_t>(s->width), 32) / 8;
  s->canvas = ui::CreateDIBSection(s->memoryDc, s->info, ui::DIB_RGB_COLORS, &s->canvasBits, nullptr, 0);
  if (!s->canvas) {
    FreeLocked(&s->infoBlock);
    s->info = nullptr;
    return false;
  }
  return true;
}

// The canvas must no longer be selected into a context, because GDI does not delete a selected
// bitmap. Its pixel memory goes with it, hence the cleared canvasBits.
void FreeGlyphCanvas(NTTextState* s) {
  FreeLocked(&s->infoBlock);
  s->info = nullptr;
  if (s->canvas) ui::DeleteObject(s->canvas);
  s->canvas = nullptr;
  s->canvasBits = nullptr;
}

void ClearGlyphCanvas(NTTextState* s) {
  ui::BitBlt(s->memoryDc, 0, 0, s->width, s->height, nullptr, 0, 0, ui::WHITENESS);
  // GDI may batch drawing calls; flushing makes the fill reach the memory behind canvasBits.
  ui::GdiFlush();
}

// The product is taken in 64 bits and the result saturates: 300 at 600 per inch becomes 600 at
// 1200. A zero source resolution leaves the value as it is.
int32_t Scale(int32_t v, uint16_t to, uint16_t from) {
  return from ? static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * to / from, INT32_MIN, INT32_MAX)) : v;
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -0x8000, 0x7FFF)); }

ui::LOGFONTW LogicalFont(const NTTextPacket& t, const NTTextState& s) {
  ui::LOGFONTW lf;
  // A negative height asks GDI for the character height without internal leading. Clamping comes
  // before the outer minus, as the lowest 32-bit value cannot be negated.
  lf.lfHeight = -std::clamp(Scale(t.fontHeight, s.devY, s.drawY), -(1 << 24), 1 << 24);
  // Either the style bit or the simulation flag is enough to ask for bold, and likewise for italic
  // below.
  lf.lfWeight = (t.style & 0x20) || t.simBold ? ui::FW_BOLD : ui::FW_NORMAL;
  lf.lfItalic = (t.style & 0x01) || t.simItalic ? 1 : 0;
  lf.lfUnderline = t.style & 0x02 ? 1 : 0;
  lf.lfStrikeOut = t.style & 0x10 ? 1 : 0;
  lf.lfCharSet = static_cast<ui::BYTE>(t.charset);
  lf.lfPitchAndFamily = static_cast<ui::BYTE>(t.pitchFamily);
  // A face too long for the font record leaves the engine's default face.
  if (t.face.size() <= 31) std::copy(t.face.begin(), t.face.end(), lf.lfFaceName);
  return lf;
}

// The device cell of a logical one: the bounding box of its corners, so a
// turning transform still gives the cell its size.
void DeviceCell(ui::HDC dc, const ui::RECT& logical, int64_t* left, int64_t* top, int64_t* width, int64_t* height) {
  ui::POINT p[4] = {{logical.left, logical.top}, {logical.right, logical.top}, {logical.left, logical.bottom},
                    {logical.right, logical.bottom}};
  // Uses the context's current world transform, so the packet's transform must be set before this
  // is called.
  ui::LPtoDP(dc, p, 4);
  int64_t l = p[0].x, t = p[0].y, r = p[0].x, b = p[0].y;
  for (const ui::POINT& q : p)
    l = std::min<int64_t>(l, q.x), t = std::min<int64_t>(t, q.y), r = std::max<int64_t>(r, q.x), b = std::max<int64_t>(b, q.y);
  *left = std::max<int64_t>(l, 0);
  *top = std::max<int64_t>(t, 0);
  *width = std::max<int64_t>(r - l, 0);
  *height = std::max<int64_t>(b - t, 0);
}

// Positions far past any canvas are held where the cell arithmetic cannot
// overflow; their cells still fall outside the canvas.
int32_t Hold(int32_t v) { return std::clamp(v, -(1 << 28), 1 << 28); }

}  // namespace

int OpenNTTextState(NTTextState* s, const char16_t* printer, Res_2d draw, Res_2d device, bool landscape,
                    int16_t printable_width, int16_t printable_length) {
  // The printer context serves just as a model for the memory context and is deleted at once. If
  // it cannot be made, the null handle gives a memory context that matches the screen.
  ui::HDC printer_dc = ui::CreateDCW(u"WINSPOOL", printer, nullptr, nullptr);
  s->memoryDc = ui::CreateCompatibleDC(printer_dc);
  if (printer_dc) ui::DeleteDC(printer_dc);
  if (!s->memoryDc) return 0;
  // The printable sizes may come in either order: 4800 and 6600 give a canvas 6600 wide and 4800
  // high in landscape, and the reverse in portrait.
  const int32_t small = std::min(printable_width, printable_length), large = std::max(printable_width, printable_length);
  s->width = landscape ? large : small;
  s->height = landscape ? small : large;
  if (!CreateGlyphCanvas(s)) {
    ui::DeleteDC(s->memoryDc);
    s->memoryDc = nullptr;
    return 0;
  }
  // The bitmap that was selected is kept so that CloseNTTextState can put it back before the
  // canvas is deleted.
  s->previousBitmap = ui::SelectObject(s->memoryDc, s->canvas);
  if (!s->previousBitmap) {
    ui::DeleteDC(s->memoryDc);
    s->memoryDc = nullptr;
    FreeGlyphCanvas(s);
    return 0;
  }
  // Lets the font mapper choose fonts whose aspect ratio does not match the device.
  ui::SetMapperFlags(s->memoryDc, 0);
  s->drawX = draw.x, s->drawY = draw.y, s->devX = device.x, s->devY = device.y;
  ClearGlyphCanvas(s);
  return 1;
}

// Handles one character at a time: draw it on the white canvas, record its cell, then whiten the
// cell again. The canvas is therefore scratch space, and the packet's font and brush last just for
// this call.
int DrawNTTextGlyphs(RBDEVICE* device, DeviceContext* context, NTTextState* s, const NTTextPacket& t,
                     REFINAHANDLE* refina, const CVRECT* clip) {
  if (!s->memoryDc) return 0;
  const ui::HDC dc = s->memoryDc;
  const ui::LOGFONTW lf = LogicalFont(t, *s);
  // Any non-zero value among the four asks for an opaque background.
  const bool opaque = t.opaque[0] || t.opaque[1] || t.opaque[2] || t.opaque[3];
  ui::SetBkMode(dc, opaque ? ui::OPAQUE : ui::TRANSPARENT);
  const ui::HFONT font = ui::CreateFontIndirectW(&lf);
  if (!font) return 0;
  const ui::HGDIOBJ old_font = ui::SelectObject(dc, font);
  // World transforms are accepted only in the advanced graphics mode, so this must come before
  // SetWorldTransform.
  ui::SetGraphicsMode(dc, ui::GM_ADVANCED);
  const ui::XFORM xform{t.transform[0], t.transform[1], t.transform[2], t.transform[3], t.transform[4],
                        t.transform[5]};
  ui::SetWorldTransform(dc, &xform);
  ui::TEXTMETRICW tm;
  ui::GetTextMetricsW(dc, &tm);
  // The cell is widened by half the font height on both sides to take in strokes that overhang the
  // advance width, and slanted text gets a further sixth on the right. An ascent of 80 and a
  // descent of 20 give 50 and 16.
  const int32_t half = (tm.tmAscent + tm.tmDescent) / 2;
  const int32_t slant = lf.lfItalic ? (tm.tmAscent + tm.tmDescent) / 6 : 0;
  // Positions name the baseline, which is why the cell's top is found by subtracting the ascent.
  ui::SetTextAlign(dc, ui::TA_BASELINE);

  // The text colour's brush, painted where the canvas shows ink.
  uint8_t logical_brush[16] = {};
  rl::Put32(logical_brush + 2, t.foreground);  // Win16 layout: 16-bit style, then the colour
  alignas(8) uint8_t brush[kBrushBytes] = {};
  const bool have_brush = RBRealizeObject(device, context, kBrushObject, logical_brush, brush, nullptr) != 0;
  DRAWMODE mode{};
  mode.Rop2 = 13;
  mode.bkMode = kOpaque;
  mode.bkColor = 0;
  mode.TextColor = 1;
  mode.LbkColor = t.foreground;
  mode.LTextColor = t.background;

  CVRECT scaled{};
  const CVRECT* clip_used = nullptr;
  if (clip) {
    // The clip arrives in drawing resolution while cells are recorded in device pixels. A copy is
    // scaled, so the caller's rectangle stays untouched, and a null clip is passed on as null.
    scaled = *clip;
    if (s->devX != s->drawX)
      scaled.left = Clamp16(Scale(clip->left, s->devX, s->drawX)), scaled.right = Clamp16(Scale(clip->right, s->devX, s->drawX));
    if (s->devY != s->drawY)
      scaled.top = Clamp16(Scale(clip->top, s->devY, s->drawY)), scaled.bottom = Clamp16(Scale(clip->bottom, s->devY, s->drawY));
    clip_used = &scaled;
  }

  for (size_t i = 0; i < t.characters.size(); ++i) {
    ui::POINT at{Scale(t.positions[i][0], s->devX, s->drawX), Scale(t.positions[i][1], s->devY, s->drawY)};
    // TextOutW applies the world transform, so the device position is first taken back through it;
    // the character then lands where the packet placed it.
    ui::DPtoLP(dc, &at, 1);
    at = ui::POINT{Hold(at.x), Hold(at.y)};
    const char16_t c = t.characters[i];
    ui::TextOutW(dc, at.x, at.y, &c, 1);
    ui::SIZE extent{};
    ui::GetTextExtentPoint32W(dc, &c, 1, &extent);
    // At (100, 200) with ascent 80, descent 20 and an extent of 60 by 100, an upright cell runs
    // from (50, 120) to (210, 220).
    const ui::RECT cell{at.x - half, at.y - tm.tmAscent, at.x + extent.cx + half + slant, at.y - tm.tmAscent + extent.cy};
    int64_t left, top, width, height;
    DeviceCell(dc, cell, &left, &top, &width, &height);
    bool record = left < s->width && top < s->height;
    // Cells that reach past the canvas are shortened so that no pixel outside it is read: on a
    // canvas 1000 wide, a cell at 980 with width 50 is cut to 19.
    if (record && left + width >= s->width) width = s->width - left - 1;
    if (record && top + height >= s->height) height = s->height - top - 1;
    record = record && width > 0 && height > 0;
    if (record) {
      // The canvas's rows are bottom-up: the cell's rows counted from its
      // last row.
      const int32_t from_bottom = s->height - top - height;
      // With 1000 canvas rows, a cell at row 100 that is 50 high has its source counted from 850.
      try {
        RBStretchDIBits(device, context, 0, Clamp16(left), Clamp16(top), static_cast<uint16_t>(width),
                        static_cast<uint16_t>(height), static_cast<uint16_t>(left), static_cast<uint16_t>(from_bottom),
                        static_cast<uint16_t>(width), static_cast<uint16_t>(height), s->canvasBits, s->info, nullptr,
                        kPaintInk, have_brush ? brush : nullptr, &mode, clip_used, 0, refina, 0);
      } catch (const std::exception&) {
        // The glyph is lost; the others are still recorded.
      }
    }
    // Runs for unrecorded cells too. Neighbouring cells overlap by their margins, so ink left here
    // would be recorded again with the next character. The logical rectangle goes through the same
    // transform as the text did.
    ui::BitBlt(dc, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, nullptr, 0, 0,
               ui::WHITENESS);
  }

  if (have_brush) RBRealizeObject(device, context, -kBrushObject, brush, nullptr, nullptr);
  // The old font goes back first because a selected font cannot be deleted.
  ui::SelectObject(dc, old_font);
  ui::DeleteObject(font);
  return 1;
}

// Also works on a state that failed to open, since null handles are skipped.
void CloseNTTextState(NTTextState* s) {
  if (s->memoryDc) {
    if (s->previousBitmap) ui::SelectObject(s->memoryDc, s->previousBitmap);
    ui::DeleteDC(s->memoryDc);
    s->memoryDc = nullptr;
  }
  FreeGlyphCanvas(s);
}

int32_t rendpipe::RBNTTextOut(RBDEVICE* device, DeviceContext* context, const KM_TEXTOUT_PACKET* packet,
                              const Res_2d* res, const char16_t* printer, REFINAHANDLE* refina, const CVRECT* clip) {
  DeviceContext* dc = nullptr;
  PageRecorder* rec = nullptr;
  // The page is opened before the packet is examined, so a missing layer is reported even for a
  // malformed packet.
  if (!context || OpenDirectPage(device, context, &dc, &rec) < 0) return kNoLayer;
  const auto* bytes = reinterpret_cast<const uint8_t*>(packet);
  NTTextPacket checked;
  if (!packet || !res || !ReadNTTextPacket(bytes, &checked)) return 1;
  // A rotated page and the landscape layout mode cancel each other: the canvas is turned when
  // exactly one of them applies.
  const bool landscape = (rec->page.rotated != 0) != (dc->layoutMode == kLandscapeLayout);
  rec->flags |= kRecorderDrew;
  auto* state = static_cast<NTTextState*>(rec->ntText);
  // The first packet of a layer creates the state. Its resolution, printer and orientation then
  // hold for the later packets.
  if (!state) {
    CSMemObject block = nullptr;
    state = static_cast<NTTextState*>(AllocLocked(sizeof(NTTextState), &block));
    if (!state) return 1;
    static_assert(std::is_trivially_copyable_v<NTTextState>, "kept in a zero-filled block");
    // Attached before opening, so a failed open is not tried again: later packets find a state
    // without a memory context and draw nothing, and closing the page still frees the block.
    rec->ntText = state;
    rec->ntTextBlock = block;
    const Res_2d device_res{static_cast<uint16_t>(rec->page.xRes), static_cast<uint16_t>(rec->page.yRes)};
    const int opened = OpenNTTextState(state, printer, *res, device_res, landscape, rec->page.printableWidth,
                                       rec->page.printableLength);
    if (!opened) return 0;
  }
  try {
    DrawNTTextGlyphs(device, dc, state, checked, refina, clip);
  } catch (const std::exception&) {
    // The packet is lost; the layer goes on.
  }
  return 1;
}

void rendpipe::RBNTTextClosePage(RBDEVICE* device, DeviceContext* context) {
  if (!device || !context || !device->recorder) return;
  PageRecorder* rec = device->recorder;
  auto* state = static_cast<NTTextState*>(rec->ntText);
  if (!state) return;
  // The handles live inside the block, so they must be released before the block is.
  CloseNTTextState(state);
  CSMemObject block = static_cast<CSMemObject>(rec->ntTextBlock);
  FreeLocked(&block);
  // FreeLocked clears just the local copy of the handle. Clearing both fields lets a later packet
  // start a new state and makes a second close do nothing.
  rec->ntText = nullptr;
  rec->ntTextBlock = nullptr;
}
