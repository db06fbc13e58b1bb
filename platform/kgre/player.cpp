/*
 * Loads a printer driver, enables a device on it and plays documents through its entry points.
 * Play brackets the pages with StartDoc and EndDoc; PlayPage asks the driver for band origins and
 * repeats the page's operations in every band; Draw moves an operation into band coordinates and
 * calls the hooked entry, with fallbacks for paths. The member engine_ ties this together: it
 * holds the driver's device, the current surface and the entry table, and the drawing calls read
 * the surface from it. So Enable must succeed before a document is played.
 */
#include "platform/kgre/player.h"

#include <algorithm>
#include <type_traits>

#include "platform/kgre/errors.h"
#include "platform/kgre/widen.h"
#include "platform/win/module.h"

namespace kgre {
namespace {

Point Shift(Point p, Point o) { return {p.x - o.x, p.y - o.y}; }
Rect Shift(Rect r, Point o) { return {r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y}; }

// A missing value stays missing, so the driver gets a null pointer for it instead of a shifted
// zero.
template <typename T>
std::optional<T> Shift(const std::optional<T>& v, Point o) {
  return v ? std::optional<T>(Shift(*v, o)) : std::nullopt;
}

// The operation's clip in band coordinates; the engine's trivial clip of
// the band when it has none.
Clip BandClip(const std::optional<Clip>& clip, Point o, const Surface* band) {
  if (!clip) return TrivialClip({0, 0, band ? band->size.cx : 0, band ? band->size.cy : 0});
  Clip c = *clip;
  // Bounds and rectangles move together, on a copy, because the same operation is drawn again for
  // the next band.
  c.bounds = Shift(c.bounds, o);
  for (Rect& r : c.rects) r = Shift(r, o);
  return c;
}

// Copies the figures, flags and count but not the enumeration state, so the band's path starts
// with none in progress.
Path BandPath(const Path& path, Point o) {
  Path p;
  p.flags = path.flags;
  p.curves = path.curves;
  p.figures = path.figures;
  const PointFix f{ToFix(o.x), ToFix(o.y)};
  auto move = [f](PointFix& q) { q = {q.x - f.x, q.y - f.y}; };
  for (Figure& fig : p.figures) {
    move(fig.start);
    for (PathSegment& s : fig.segments)
      for (PointFix& q : s.p) move(q);
  }
  return p;
}

// The pointer leads into the optional itself, which is why Draw keeps its shifted values in named
// locals until the driver returns.
template <typename T>
T* Ptr(std::optional<T>& v) {
  return v ? &*v : nullptr;
}

}  // namespace

std::unique_ptr<PrinterDriver> PrinterDriver::Load(std::u16string_view name) {
  std::unique_ptr<PrinterDriver> d(new PrinterDriver());
  if (!win::Ok(win::Module::Load(name, &d->module_))) return nullptr;
  d->name_ = name;
  d->enable_ = reinterpret_cast<EnableDriverFn>(d->module_->Symbol("DrvEnableDriver"));
  DriverEnableData data{};
  // On each refusal here d goes out of scope, and its destructor frees the module.
  if (!d->enable_ || !d->enable_(kEngineVersion, sizeof data, &data) || !data.entries) return nullptr;
  // Indexes beyond the table are ignored, and when the driver lists an index twice the later
  // function wins. Entries it does not list stay null.
  for (uint32_t i = 0; i < data.count; ++i)
    if (data.entries[i].index < kIndexCount) d->entries_[data.entries[i].index] = data.entries[i].function;
  return d;
}

// The entry pointers lead into the module, so a PrinterDevice, which keeps a reference to its
// driver, must be destroyed before it.
PrinterDriver::~PrinterDriver() { win::Module::Free(module_); }

BOOL PrinterDriver::EnableDriver(uint32_t engine_version, uint32_t size, DriverEnableData* data) const {
  return enable_(engine_version, size, data);
}

PrinterDevice::PrinterDevice(const PrinterDriver& driver, SpoolSink* spooler, DeviceSetup setup)
    : driver_(driver), spooler_(spooler), setup_(std::move(setup)) {
  engine_.driver_name = driver.name();
  for (uint32_t i = 0; i < kIndexCount; ++i) engine_.entries[i] = driver.Entry(i);
}

PrinterDevice::~PrinterDevice() { Disable(); }

void* PrinterDevice::EnablePDEV(const void* devmode) {
  auto enable = Entry<EnablePDEVFn>(kIndexEnablePDEV);
  // Slots start as address 1, not null, so one the driver left alone can be told from one it set
  // to null.
  patterns_.assign(setup_.pattern_count, reinterpret_cast<Surface*>(uintptr_t(1)));
  gdi_ = {};
  devinfo_ = {};
  void* device = enable(devmode, setup_.logical_address.c_str(), setup_.pattern_count, patterns_.data(),
                        setup_.gdi_size, &gdi_, setup_.dev_size, &devinfo_, &engine_, setup_.device_name.c_str(),
                        spooler_);
  if (device) Entry<CompletePDEVFn>(kIndexCompletePDEV)(device, &engine_);
  return device;
}

// A failed surface still leaves driver_device set, so the next Disable or the destructor gives the
// device back to the driver.
bool PrinterDevice::Enable(const void* devmode) {
  Disable();
  engine_.driver_device = EnablePDEV(devmode);
  if (!engine_.driver_device) return false;
  engine_.surface = Entry<EnableSurfaceFn>(kIndexEnableSurface)(engine_.driver_device);
  return engine_.surface != nullptr;
}

bool PrinterDevice::Reset(const void* devmode) {
  void* old = engine_.driver_device;
  // The new device is made while the old one is still enabled, since DrvResetPDEV needs both. If
  // either step fails the old device and its surface stay in use.
  void* fresh = EnablePDEV(devmode);
  if (!fresh) return false;
  if (!Entry<ResetPDEVFn>(kIndexResetPDEV)(old, fresh)) {
    DisableDevice(fresh);
    return false;
  }
  // Must run before driver_device changes: DisableDevice compares against it to know that the
  // current surface belongs to the old device and has to go too.
  DisableDevice(old);
  engine_.driver_device = fresh;
  engine_.surface = Entry<EnableSurfaceFn>(kIndexEnableSurface)(fresh);
  return engine_.surface != nullptr;
}

// The surface is disabled before its device. For a device that is not the current one, such as the
// fresh one of a failed Reset, the surface is left alone.
void PrinterDevice::DisableDevice(void* device) {
  if (!device) return;
  if (device == engine_.driver_device && engine_.surface) Entry<DisableSurfaceFn>(kIndexDisableSurface)(device);
  if (device == engine_.driver_device) engine_.surface = nullptr;
  Entry<DisablePDEVFn>(kIndexDisablePDEV)(device);
}

void PrinterDevice::Disable() {
  DisableDevice(engine_.driver_device);
  // With the pointer cleared a second Disable finds nothing to do, so the destructor may follow an
  // explicit call.
  engine_.driver_device = nullptr;
  engine_.surface = nullptr;
}

BOOL PrinterDevice::StartDoc(const char16_t* name, uint32_t job_id) {
  return Entry<StartDocFn>(kIndexStartDoc)(engine_.surface, name, job_id);
}
BOOL PrinterDevice::EndDoc() { return Entry<EndDocFn>(kIndexEndDoc)(engine_.surface, 0); }
BOOL PrinterDevice::StartPage() {
  // The spooler goes first, and when it refuses the driver does not hear of the page.
  if (spooler_ && !spooler_->StartPage()) return kFalse;
  return Entry<PageFn>(kIndexStartPage)(engine_.surface);
}
BOOL PrinterDevice::SendPage() {
  // The driver goes first here, and the spooler's page is ended whatever the driver answered. A
  // refusal from either gives kFalse.
  const BOOL sent = Entry<PageFn>(kIndexSendPage)(engine_.surface);
  return spooler_ && !spooler_->EndPage() ? kFalse : sent;
}
BOOL PrinterDevice::StartBanding(Point* origin) {
  return Entry<BandFn>(kIndexStartBanding)(engine_.surface, origin);
}
BOOL PrinterDevice::NextBand(Point* origin) { return Entry<BandFn>(kIndexNextBand)(engine_.surface, origin); }

size_t PrinterDevice::BandLimit() const {
  const int64_t band = engine_.surface ? std::min(engine_.surface->size.cx, engine_.surface->size.cy) : 0;
  const int64_t page = std::max(gdi_.horz_res, gdi_.vert_res);
  // A page whose longer side is 6600 on a surface with a shorter side of 256 gives 6600 / 256 =
  // 25, plus 2, times 64: 1728 bands. Without a surface the divisor is 1, not 0.
  return size_t(kBandPassesPerPage * (page / std::max<int64_t>(band, 1) + 2));
}

bool PrinterDevice::PlayPage(const Page& page) {
  // The list is added before anything can fail, so bands() has an entry even for a page that never
  // started.
  bands_.emplace_back();
  if (!StartPage()) return false;
  const size_t limit = BandLimit();
  Point origin{};
  bool ok = StartBanding(&origin);
  while (ok && origin.x != -1) {
    // Tested before the origin is recorded, so at most limit bands are drawn. Leaving by break
    // still reaches SendPage below.
    if (bands_.back().size() >= limit) {
      // A driver that never ends its bands fails the page, not the process.
      EngSetLastError(kErrorInvalidFunction);
      ok = false;
      break;
    }
    bands_.back().push_back(origin);
    // The answer of Draw is dropped: a refused operation does not fail the page.
    for (const Operation& op : page.ops) Draw(op, origin);
    ok = NextBand(&origin);
  }
  // The engine closes every page, also one the driver ended without a
  // sheet of its own.
  return SendPage() && ok;
}

bool PrinterDevice::Play(const Document& doc) {
  if (!StartDoc(doc.name.c_str(), doc.job_id)) return false;
  bool ok = true;
  // PlayPage stands left of && so that the remaining pages are still played after one has failed.
  for (const Page& page : doc.pages) ok = PlayPage(page) && ok;
  return EndDoc() && ok;
}

// Ties the brush to this device just before it goes to the driver; a null brush passes through.
Brush* PrinterDevice::Own(Brush* brush) {
  if (brush) brush->device = &engine_;
  return brush;
}

BOOL PrinterDevice::PaintInterior(const Path& flat, uint32_t options, Clip* clip, Brush* brush, Point* brush_origin,
                                  Mix mix) {
  // PathInterior has already cut the rectangles to the clip, so they replace it as the clip of the
  // paint call.
  Clip inside = ComplexClip(PathInterior(flat, options, clip));
  // An area that covers no pixel centre or is clipped away counts as done, even when the driver
  // has no Paint hook.
  if (inside.rects.empty()) return kTrue;
  if (!(engine_.hooks & kHookPaint)) return kFalse;
  return Entry<PaintFn>(kIndexPaint)(engine_.surface, &inside, Own(brush), brush_origin, mix);
}

// Takes the path by value because the flattened one replaces it; the lambda holds it by reference,
// so the second try sends the flat path. An answer other than kFalse is final.
BOOL PrinterDevice::FillArea(Path path, uint32_t options, Clip* clip, Brush* brush, Point* brush_origin, Mix mix) {
  if (path.figures.empty()) return kTrue;
  auto fill = [&] {
    return Entry<FillPathFn>(kIndexFillPath)(engine_.surface, &path, clip, Own(brush), brush_origin, mix, options);
  };
  BOOL r = kFalse;
  if (engine_.hooks & kHookFillPath) r = fill();
  if (r != kFalse) return r;
  if (path.flags & kPathBeziers) {
    path = FlattenPath(path);
    if (engine_.hooks & kHookFillPath) r = fill();
    if (r != kFalse) return r;
  }
  // The path has no curves left by now, which PathInterior relies on. A driver without the
  // FillPath hook comes straight here, apart from the flattening.
  return PaintInterior(path, options, clip, brush, brush_origin, mix);
}

// Picks the branch by the operation's type and answers kFalse when the needed hook is missing. The
// operation is const and shared by all bands, so shifted values are made afresh from page
// coordinates each time.
BOOL PrinterDevice::Draw(const Operation& op, Point o) {
  Surface* band = engine_.surface;
  const uint32_t hooks = engine_.hooks;
  return std::visit(
      [&](const auto& v) -> BOOL {
        using T = std::decay_t<decltype(v)>;
        Clip clip = BandClip(v.clip, o, band);
        if constexpr (std::is_same_v<T, BitBltOp>) {
          if (!(hooks & kHookBitBlt)) return kFalse;
          auto target = Shift(v.target, o);
          auto brush_origin = Shift(v.brush_origin, o);
          // These points refer to the source and mask, not to the page, so the band origin does
          // not apply; the copies give Ptr something it may point into.
          auto source_point = v.source_point, mask_point = v.mask_point;
          return Entry<BitBltFn>(kIndexBitBlt)(band, v.source, v.mask, &clip, v.xlate, Ptr(target), Ptr(source_point),
                                               Ptr(mask_point), Own(v.brush), Ptr(brush_origin), v.rop4);
        } else if constexpr (std::is_same_v<T, StretchBltOp>) {
          if (!(hooks & kHookStretchBlt)) return kFalse;
          auto target = Shift(v.target, o);
          auto adjustment = v.adjustment;
          auto halftone_origin = v.halftone_origin, mask_point = v.mask_point;
          auto source_rect = v.source_rect;
          return Entry<StretchBltFn>(kIndexStretchBlt)(band, v.source, v.mask, &clip, v.xlate, Ptr(adjustment),
                                                       Ptr(halftone_origin), Ptr(target), Ptr(source_rect),
                                                       Ptr(mask_point), v.mode);
        } else if constexpr (std::is_same_v<T, CopyBitsOp>) {
          if (!(hooks & kHookCopyBits)) return kFalse;
          auto target = Shift(v.target, o);
          auto source_point = v.source_point;
          return Entry<CopyBitsFn>(kIndexCopyBits)(band, v.source, &clip, v.xlate, Ptr(target), Ptr(source_point));
        } else if constexpr (std::is_same_v<T, LineToOp>) {
          if (!(hooks & kHookLineTo)) return kFalse;
          auto bounds = Shift(v.bounds, o);
          return Entry<LineToFn>(kIndexLineTo)(band, &clip, Own(v.brush), v.x1 - o.x, v.y1 - o.y, v.x2 - o.x,
                                               v.y2 - o.y, Ptr(bounds), v.mix);
        } else if constexpr (std::is_same_v<T, PaintOp>) {
          if (!(hooks & kHookPaint)) return kFalse;
          auto brush_origin = Shift(v.brush_origin, o);
          return Entry<PaintFn>(kIndexPaint)(band, &clip, Own(v.brush), Ptr(brush_origin), v.mix);
        } else if constexpr (std::is_same_v<T, TextOutOp>) {
          if (!(hooks & kHookTextOut)) return kFalse;
          // Shifting a copy keeps the offsets of successive bands from adding up in the page's own
          // glyph origins.
          TextString text = v.text;
          text.background = Shift(text.background, o);
          for (Point& p : text.origins) p = Shift(p, o);
          auto opaque = Shift(v.opaque, o);
          return Entry<TextOutFn>(kIndexTextOut)(band, &text, v.font, &clip, nullptr, Ptr(opaque), v.foreground,
                                                 v.opaque_brush, nullptr, v.mix);
        } else if constexpr (std::is_same_v<T, StrokePathOp>) {
          Path path = BandPath(v.path, o);
          auto brush_origin = Shift(v.brush_origin, o);
          auto attrs = v.attrs;
          // Wide geometric lines reach the driver as the area they cover.
          if (EngineWidens(Ptr(attrs), devinfo_.graphics_caps))
            return FillArea(WidenPath(path, *attrs), kFillWinding, &clip, v.brush, Ptr(brush_origin), v.mix);
          // Widened lines have left through FillArea above, so they need no StrokePath hook; thin
          // ones do.
          if (!(hooks & kHookStrokePath)) return kFalse;
          auto stroke = Entry<StrokePathFn>(kIndexStrokePath);
          BOOL r = stroke(band, &path, &clip, nullptr, Own(v.brush), Ptr(brush_origin), Ptr(attrs), v.mix);
          // A refused path without curves is not tried again, since flattening would send the same
          // lines.
          if (r == kFalse && (path.flags & kPathBeziers)) {
            Path flat = FlattenPath(path);
            r = stroke(band, &flat, &clip, nullptr, v.brush, Ptr(brush_origin), Ptr(attrs), v.mix);
          }
          return r;
        } else if constexpr (std::is_same_v<T, FillPathOp>) {
          // Unlike the area of a widened line, a plain fill needs the hook: without it the
          // interior is not painted either.
          if (!(hooks & kHookFillPath)) return kFalse;
          auto brush_origin = Shift(v.brush_origin, o);
          return FillArea(BandPath(v.path, o), v.options, &clip, v.brush, Ptr(brush_origin), v.mix);
        } else {
          // A type added to Operation without a branch above stops the build here.
          static_assert(std::is_same_v<T, StrokeAndFillPathOp>);
          Path path = BandPath(v.path, o);
          auto brush_origin = Shift(v.brush_origin, o);
          auto attrs = v.attrs;
          // A wide outline is filled over the filled interior.
          if (EngineWidens(Ptr(attrs), devinfo_.graphics_caps)) {
            if (!(hooks & kHookFillPath)) return kFalse;
            BOOL r = FillArea(path, v.options, &clip, v.fill, Ptr(brush_origin), v.fill_mix);
            // The outline is drawn only over an interior that succeeded; any other answer goes
            // back as it is.
            if (r != kTrue) return r;
            return FillArea(WidenPath(path, *attrs), kFillWinding, &clip, v.stroke, Ptr(brush_origin), v.fill_mix);
          }
          if (!(hooks & kHookStrokeAndFillPath)) return kFalse;
          auto call = [&](Path* p) -> BOOL {
            return Entry<StrokeAndFillPathFn>(kIndexStrokeAndFillPath)(band, p, &clip, nullptr, Own(v.stroke),
                                                                       Ptr(attrs), Own(v.fill), Ptr(brush_origin),
                                                                       v.fill_mix, v.options);
          };
          // Curves are flattened for a second try; a path the driver still
          // refuses is painted as its interior, then stroked.
          BOOL r = call(&path);
          if (r != kFalse) return r;
          // Flattened even when there are no curves to retry, because PaintInterior and the stroke
          // after it both use the flat path.
          Path flat = FlattenPath(path);
          if (path.flags & kPathBeziers) r = call(&flat);
          if (r != kFalse) return r;
          r = PaintInterior(flat, v.options, &clip, v.fill, Ptr(brush_origin), v.fill_mix);
          // If the interior could not be painted, the outline is not stroked and the caller gets
          // that answer.
          if (r != kTrue) return r;
          return Entry<StrokePathFn>(kIndexStrokePath)(band, &flat, &clip, nullptr, Own(v.stroke), Ptr(brush_origin),
                                                       Ptr(attrs), v.fill_mix);
        }
      },
      op);
}

}  // namespace kgre
