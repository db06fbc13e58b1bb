// The smallest printer graphics driver the engine can play a page through:
// a 1-bit band surface, bands from the top of the page, and drawing hooks
// that only note what the engine hands them (fills are refused).
#include <new>

#include "platform/kgre/clip.h"
#include "platform/kgre/driver.h"
#include "platform/kgre/engine.h"
#include "platform/kgre/path.h"
#include "platform/kgre/surface.h"
#include "platform/kgre/tests/modules/test_driver.h"

namespace {

using namespace kgre;
using kgretest::DriverState;

// Shared by all devices of the loaded module. Calls pile up across pages until the test resets the
// state through TestDriverState.
DriverState g_state;

struct Device {
  EngineDevice* engine = nullptr;
  Surface* band = nullptr;
  Point origin{};
};

// Works only once EngAssociateSurface has tied the surface to its device; the hooks use the result
// without a null check.
Device* Of(Surface* s) { return s ? static_cast<Device*>(s->device) : nullptr; }

// Stamps the call with the origin last set by StartBanding or NextBand. Only the name's pointer is
// kept, so callers pass string literals.
void Note(const char* name, Surface* s, const Rect* target, const Clip* clip) {
  kgretest::DriverCall c{name, Of(s)->origin, target ? *target : Rect{}, clip ? clip->bounds : Rect{}, {}};
  // Other clips are fully described by their bounds, so pieces stays empty for them.
  if (clip && clip->complexity == kClipComplex) c.pieces = clip->rects;
  g_state.calls.push_back(c);
}

void* EnablePDEV(const void*, const char16_t*, uint32_t, Surface**, uint32_t, GdiInfo* gdi, uint32_t, DevInfo*,
                 EngineDevice* engine, const char16_t*, SpoolSink*) {
  // The page size reported here must match the limit NextBand tests against, so both use the same
  // constants.
  gdi->horz_res = kgretest::kPageWidth;
  gdi->vert_res = kgretest::kPageHeight;
  auto* d = new (std::nothrow) Device;
  if (d) d->engine = engine;
  return d;
}
// EnableSurface hands this engine device on, so it has to be current before the surface is made.
void CompletePDEV(void* device, EngineDevice* engine) { static_cast<Device*>(device)->engine = engine; }
void DisablePDEV(void* device) { delete static_cast<Device*>(device); }
Surface* EnableSurface(void* device) {
  auto* d = static_cast<Device*>(device);
  d->band = EngCreateBitmap({kgretest::kPageWidth, kgretest::kBandHeight}, 0, kBmf1Bpp, kBmfTopDown, nullptr);
  if (!d->band) return nullptr;
  // Names the drawing calls the engine should route to this driver; a hook added to kEntries needs
  // its flag here as well.
  EngAssociateSurface(d->band, d->engine, kHookBitBlt | kHookPaint | kHookFillPath);
  return d->band;
}
void DisableSurface(void* device) {
  auto* d = static_cast<Device*>(device);
  EngDeleteSurface(d->band);
  // Cleared so that the device keeps no pointer to the freed surface; EnableSurface can then make
  // a new one.
  d->band = nullptr;
}
BOOL StartDoc(Surface*, const char16_t*, uint32_t) { return kTrue; }
BOOL EndDoc(Surface*, uint32_t) { return kTrue; }
BOOL Page(Surface*) { return kTrue; }
BOOL StartBanding(Surface* s, Point* origin) {
  // The device's copy and the engine's are set together, since Note reads the former.
  Of(s)->origin = *origin = {0, 0};
  return kTrue;
}
BOOL NextBand(Surface* s, Point* origin) {
  Point& o = Of(s)->origin;
  // With 40 rows in bands of 16, y goes 0, 16, 32 and then 48, which ends the page after three
  // bands. With endlessBands set, y stays put and the end is never reached.
  if (!g_state.endlessBands) o.y += kgretest::kBandHeight;
  // An x of -1 tells the engine that no band is left. It also overwrites the device's origin,
  // which StartBanding resets for the next page.
  if (o.y >= kgretest::kPageHeight) o = {-1, 0};
  *origin = o;
  return kTrue;
}
BOOL BitBlt(Surface* target, Surface*, Surface*, Clip* clip, Translation*, Rect* rect, Point*, Point*, Brush*, Point*,
            Rop4) {
  Note("BitBlt", target, rect, clip);
  return kTrue;
}
// Refuses every fill, so that the engine paints the interior.
BOOL FillPath(Surface* target, Path*, Clip* clip, Brush*, Point*, Mix, uint32_t) {
  Note("FillPath", target, nullptr, clip);
  return kFalse;
}
BOOL Paint(Surface* target, Clip* clip, Brush*, Point*, Mix) {
  Note("Paint", target, nullptr, clip);
  return kTrue;
}

// The casts to void* drop the signatures, so the compiler can't catch a function placed under the
// wrong index. Page serves both the start and the sending of a page.
const DriverEntry kEntries[] = {
    {kIndexEnablePDEV, reinterpret_cast<void*>(&EnablePDEV)},
    {kIndexCompletePDEV, reinterpret_cast<void*>(&CompletePDEV)},
    {kIndexDisablePDEV, reinterpret_cast<void*>(&DisablePDEV)},
    {kIndexEnableSurface, reinterpret_cast<void*>(&EnableSurface)},
    {kIndexDisableSurface, reinterpret_cast<void*>(&DisableSurface)},
    {kIndexStartDoc, reinterpret_cast<void*>(&StartDoc)},
    {kIndexEndDoc, reinterpret_cast<void*>(&EndDoc)},
    {kIndexStartPage, reinterpret_cast<void*>(&Page)},
    {kIndexSendPage, reinterpret_cast<void*>(&Page)},
    {kIndexStartBanding, reinterpret_cast<void*>(&StartBanding)},
    {kIndexNextBand, reinterpret_cast<void*>(&NextBand)},
    {kIndexBitBlt, reinterpret_cast<void*>(&BitBlt)},
    {kIndexPaint, reinterpret_cast<void*>(&Paint)},
    {kIndexFillPath, reinterpret_cast<void*>(&FillPath)},
};

}  // namespace

extern "C" BOOL DrvEnableDriver(uint32_t, uint32_t size, DriverEnableData* data) {
  // Checked before any write, as a smaller structure would have no room for all the fields set
  // below.
  if (size < sizeof *data) return kFalse;
  data->driver_version = 0x00030000;
  data->count = sizeof kEntries / sizeof kEntries[0];
  data->entries = kEntries;
  return kTrue;
}

// C linkage keeps the name unmangled, so the test can find it by symbol. The pointer is valid only
// while the module stays loaded.
extern "C" DriverState* TestDriverState() { return &g_state; }
