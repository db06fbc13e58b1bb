// The device: enable, complete, reset, disable; its default device mode,
// the capabilities it reports and its one-bit banding surface.
#include <algorithm>
#include <cstring>

#include "kernel/km_entries.h"
#include "kernel/km_pool.h"
#include "platform/kgre/errors.h"

namespace {

constexpr uint32_t kHookMask = kgre::kHookBitBlt | kgre::kHookStretchBlt | kgre::kHookTextOut | kgre::kHookPaint |
                               kgre::kHookStrokePath | kgre::kHookFillPath | kgre::kHookStrokeAndFillPath |
                               kgre::kHookLineTo | kgre::kHookCopyBits;
// Pins the combined value, so a change to any hook constant that alters it stops the build.
static_assert(kHookMask == 0x5FB);

// Frees whatever part of a device exists.
void FreeDevice(KMDEVICE* d) {
  if (!d) return;
  // The surface goes before the band's bits, because it was created over that memory. The device
  // itself goes last, as it holds the other pointers.
  if (d->surface) kgre::EngDeleteSurface(d->surface);
  kgre::EngFreeMem(d->band.bits);
  kgre::EngFreeModule(d->module);
  kgre::EngDeletePalette(d->palette);
  KMFreePacketBuffer(&d->staging);
  kgre::EngFreeMem(d);
}

// Deletes a surface that DrvEnableSurface has created but not yet handed to the device when a
// later step fails.
struct SurfaceFree {
  void operator()(kgre::Surface* s) const { kgre::EngDeleteSurface(s); }
};

// Lets each early return in DrvEnablePDEV release the module, palette and other parts acquired so
// far.
struct DeviceFree {
  void operator()(KMDEVICE* d) const { FreeDevice(d); }
};

// A caller's device mode is taken only when its own sizes, version and
// signatures say that all 1,374 bytes are there.
bool IsWholeDevMode(const void* devmode) {
  const auto* dm = static_cast<const DRIVERDEVMODE*>(devmode);
  const DEVMODEW& pub = dm->dmPublic;
  // The sizes are compared before the signatures, so the private part is read only after the mode
  // claims to contain it.
  if (pub.dmSize != kDevModePublicSize || pub.dmDriverExtra != kDevModePrivateSize ||
      pub.dmDriverVersion != kDevModeDriverVersion)
    return false;
  return dm->PrivSignatureHead == kDevModeSignature && dm->PrivSignatureTail == kDevModeSignature;
}

bool MetricSystem(kgre::SpoolSink* spooler) {
  uint32_t value = 0, type = 0, needed = 0;
  // A failed query or a value of another size counts as not metric, which leads to Letter
  // defaults.
  return kgre::EngGetPrinterData(spooler, u"MetricSystem", &type, &value, sizeof value, &needed) == 0 &&
         needed == sizeof value && value != 0;
}

// At least 1, so the divisions by it cannot fail on a zero ScaleFactor.
int32_t ScaleDivisor(const KMDEVICE* d) { return std::max<int32_t>(1, d->devmode.ScaleFactor); }

}  // namespace

KMDEVICE* KMSurfaceDevice(kgre::Surface* surface) {
  return surface ? static_cast<KMDEVICE*>(surface->device) : nullptr;
}

// Sets the last error itself, so callers need only return their failure value.
KMDEVICE* KMValidSurfaceDevice(kgre::Surface* surface) {
  KMDEVICE* d = KMSurfaceDevice(surface);
  if (KMIsValidDevice(d)) return d;
  kgre::EngSetLastError(kgre::kErrorInvalidParameter);
  return nullptr;
}

bool KMIsPoster(const KMDEVICE* d) { return d->devmode.PrintModeCode == 8; }
bool KMIsHalfPage(const KMDEVICE* d) { return d->devmode.PrintModeCode == 256 || d->devmode.PrintModeCode == 512; }

void KMDefaultDevMode(DRIVERDEVMODE* dm, const char16_t* name, bool metric) {
  // Fields not set below stay 0. That includes PrintModeCode, where 0 selects the plain document
  // sizes instead of the Out fields.
  std::memset(dm, 0, sizeof *dm);
  DEVMODEW& p = dm->dmPublic;
  if (name) {
    // At most 31 characters are copied; the zeroed last element then ends the name.
    size_t n = 0;
    while (n < 31 && name[n]) ++n;
    std::copy_n(name, n, p.dmDeviceName);
  }
  p.dmSpecVersion = kDevModeSpecVersion;
  p.dmDriverVersion = kDevModeDriverVersion;
  p.dmSize = kDevModePublicSize;
  p.dmDriverExtra = kDevModePrivateSize;
  p.dmFields = 0x1E00FF0F;
  p.dmOrientation = 1;
  p.dmPaperSize = metric ? 9 : 1;
  // Tenths of a millimetre. Letter is 11 x 8.5 inches, and 11 x 254 = 2794, 8.5 x 254 = 2159.
  p.dmPaperLength = metric ? 2969 : 2794;
  p.dmPaperWidth = metric ? 2099 : 2159;
  p.dmScale = 100;
  p.dmCopies = 1;
  p.dmDefaultSource = 0;
  p.dmPrintQuality = -1;
  p.dmColor = 2;
  p.dmDuplex = 1;
  p.dmYResolution = -1;
  p.dmTTOption = 3;
  p.dmCollate = 0;
  p.dmICMMethod = 1;
  p.dmICMIntent = 3;
  p.dmMediaType = 1;
  p.dmDitherType = 1;
  // Together with the sizes and version above, these let the result pass IsWholeDevMode when it is
  // handed back later.
  dm->PrivSignatureHead = dm->PrivSignatureTail = kDevModeSignature;
  dm->Units = metric ? 0 : 1;
  dm->QualityIndex = 1;
  dm->MediaCode = 0x0C00;
  dm->Level10024 = 2;
  dm->Choice10020 = 2;
  // Read as a signed 16-bit number this is -1, equal to the public resolution fields, so
  // KMFillGdiInfo leaves those alone.
  dm->XResolution = dm->YResolution = 0xFFFF;
  dm->PrintableWidthMm = 203;
  dm->PrintableHeightMm = metric ? 281 : 265;
  // Pixels at 300 per inch, to be kept in step with the millimetres above: 2400 / 300 x 25.4 =
  // 203.2, stored as 203.
  dm->PrintableWidth = 2400;
  dm->PrintableHeight = metric ? 3321 : 3138;
  dm->PaperWidth = metric ? 2480 : 2550;
  dm->PaperHeight = metric ? 3507 : 3300;
  dm->LeftMargin = metric ? 39 : 75;
  dm->TopMargin = 12;
  dm->FormatWidth = metric ? 2478 : 2550;
  dm->FormatHeight = metric ? 3507 : 3300;
  dm->ScaleFactor = 2;
  dm->PagesPerSheet = 1;
  dm->OutputPaperSize = metric ? 8 : 3;
  dm->PaperSource = 15;
  // Marks every poster tile as pending.
  dm->OptionBits = 0xFFFFFFFF;
  dm->GdiXResolution = dm->GdiYResolution = 300;
}

void KMFillDevInfo(KMDEVICE* d, uint32_t size, kgre::DevInfo* info) {
  kgre::DevInfo v{};
  v.graphics_caps = kgre::kCapsHalftone;
  v.font_count = 0;
  v.dither_format = kgre::kBmf24Bpp;
  v.default_palette = d->palette;
  // Copies no more than the caller's size, so a shorter structure is filled only as far as it
  // reaches.
  std::memcpy(info, &v, std::min<size_t>(size, sizeof v));
}

void KMFillGdiInfo(KMDEVICE* d, uint32_t size, kgre::GdiInfo* info) {
  DRIVERDEVMODE& dm = d->devmode;
  // Also updates the device's own mode: a nonzero private resolution wins over the public one.
  // DrvEnableSurface later reads the public value for document bands.
  if (dm.XResolution != 0 && int16_t(dm.XResolution) != dm.dmPublic.dmPrintQuality)
    dm.dmPublic.dmPrintQuality = int16_t(dm.XResolution);
  if (dm.YResolution != 0 && int16_t(dm.YResolution) != dm.dmPublic.dmYResolution)
    dm.dmPublic.dmYResolution = int16_t(dm.YResolution);
  // Mode 0 reports the document's own page; all other modes report the Out fields, the page after
  // layout.
  const bool doc = dm.PrintModeCode == 0;
  const int32_t gx = int16_t(dm.GdiXResolution), gy = int16_t(dm.GdiYResolution);
  kgre::GdiInfo g{};
  g.version = 0x4003;
  g.technology = 2;  // raster printer
  g.horz_size = doc ? dm.PrintableWidthMm : dm.OutPrintableWidthMm;
  g.vert_size = doc ? dm.PrintableHeightMm : dm.OutPrintableHeightMm;
  g.horz_res = doc ? dm.PrintableWidth : dm.OutPrintableWidth;
  g.vert_res = doc ? dm.PrintableHeight : dm.OutPrintableHeight;
  // Eight bits in each of three planes describe 24-bit colour to the engine, although the banding
  // surface holds one bit per pixel.
  g.bits_pixel = 8;
  g.planes = 3;
  g.num_colors = 8;
  g.raster_caps = 0;
  g.log_pixels_x = uint32_t(doc ? gx : int16_t(dm.ScaledXResolution));
  g.log_pixels_y = uint32_t(doc ? gy : int16_t(dm.ScaledYResolution));
  g.aspect_x = uint32_t(gx);
  g.aspect_y = uint32_t(gy);
  // The diagonal, using 1.414 for the square root of 2 in integer arithmetic: 300 gives 424.
  g.aspect_xy = uint32_t(gx * 1414 / 1000);
  g.style_step_x = 1;
  g.style_step_y = 1;
  g.den_style_step = uint32_t(gx / 25);
  g.physical_offset = doc ? kgre::Point{dm.LeftMargin, dm.TopMargin} : kgre::Point{dm.OutLeftMargin, dm.OutTopMargin};
  g.physical_size = doc ? kgre::Size{dm.FormatWidth, dm.FormatHeight} : kgre::Size{dm.OutFormatWidth, dm.OutFormatHeight};
  g.ht_pattern_size = 3;   // 4 x 4, modified
  g.ht_output_format = 6;  // 24 bits per pixel
  g.ht_flags = 2;          // has black dye
  std::memcpy(info, &g, std::min<size_t>(size, sizeof g));
}

void* DrvEnablePDEV(const void* devmode, const char16_t* logical_address, uint32_t pattern_count,
                    kgre::Surface** patterns, uint32_t gdi_size, kgre::GdiInfo* gdi, uint32_t dev_size,
                    kgre::DevInfo* dev, kgre::EngineDevice* engine_device, const char16_t* device_name,
                    kgre::SpoolSink* spooler) {
  if (!logical_address || !patterns || !gdi || !dev || !device_name) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return nullptr;
  }
  // Ownership moves from the pool pointer to one that frees a whole device, since the steps below
  // attach more resources to it.
  std::unique_ptr<KMDEVICE, DeviceFree> d(KMPoolAlloc<KMDEVICE>(sizeof(KMDEVICE)).release());
  if (!d) {
    kgre::EngSetLastError(kgre::kErrorNotEnoughMemory);
    return nullptr;
  }
  d->signature_head = d->signature_tail = KM_SIGNATURE;
  d->spooler = spooler;
  d->engine_device = engine_device;
  d->module = kgre::EngLoadModule(kgre::EngGetDriverName(engine_device));
  d->palette = kgre::EngCreatePalette(kgre::kPalModeRgb, 0, nullptr);
  if (!d->module || !d->palette) return nullptr;
  // A missing or unrecognised mode is replaced by defaults, not treated as an error.
  if (devmode && IsWholeDevMode(devmode))
    std::memcpy(&d->devmode, devmode, sizeof d->devmode);
  else
    KMDefaultDevMode(&d->devmode, logical_address, MetricSystem(spooler));
  std::fill_n(patterns, pattern_count, nullptr);
  // Needs the palette created above, whose handle it passes to the engine.
  KMFillDevInfo(d.get(), dev_size, dev);
  KMFillGdiInfo(d.get(), gdi_size, gdi);
  if (!KMInitPacketBuffer(&d->staging)) return nullptr;
  // From here the engine holds the device until DrvDisablePDEV.
  return d.release();
}

void DrvCompletePDEV(void* device, kgre::EngineDevice* engine_device) {
  auto* d = static_cast<KMDEVICE*>(device);
  if (!KMIsValidDevice(d)) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return;
  }
  // DrvEnableSurface associates its surface with this handle.
  d->engine_device = engine_device;
}

BOOL DrvResetPDEV(void* old_device, void* new_device) {
  auto* old = static_cast<KMDEVICE*>(old_device);
  auto* d = static_cast<KMDEVICE*>(new_device);
  if (!KMIsValidDevice(old) || !KMIsValidDevice(d)) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return kgre::kFalse;
  }
  // Brush ids continue across the reset: if the old device had given out 0 to 6, the new one
  // starts at 7.
  d->brush_counter = old->brush_counter;
  if (old->flags & KM_DOC_STARTED) {
    // Assigned, not merged, so an error flag on either device is not carried on.
    d->flags = KM_DOC_STARTED | KM_RESUMED;
    d->page_count = old->page_count;
  }
  d->tiles_done = 0;
  d->pass_counter = 0;
  d->layout_complete = 0;
  return kgre::kTrue;
}

void DrvDisablePDEV(void* device) {
  auto* d = static_cast<KMDEVICE*>(device);
  if (!KMIsValidDevice(d)) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return;
  }
  FreeDevice(d);
}

void KMSetBandGeometry(KMDEVICE* d, int32_t width, int32_t height, int32_t x_resolution, int32_t y_resolution) {
  KM_BAND& b = d->band;
  b.width = width;
  b.height = height;
  b.x_resolution = x_resolution;
  b.y_resolution = y_resolution;
  b.bits_per_pixel = 1;
  // Whole bytes of 8 pixels, then whole 32-bit words.
  uint64_t stride = ((uint64_t(std::max(width, 0)) + 7) / 8 + 3) / 4 * 4;
  // A width of 2400 gives 300 bytes; 2401 needs 301, rounded up to 304.
  b.stride = uint32_t(stride);
  uint64_t size = stride * uint64_t(std::max(height, 0));
  // Sizes beyond a signed 32-bit count become 0, as do empty or negative dimensions, and
  // DrvEnableSurface refuses a size of 0.
  b.data_size = size > 0x7FFFFFFF ? 0 : uint32_t(size);
  b.reserved = 0;
}

kgre::Surface* DrvEnableSurface(void* device) {
  auto* d = static_cast<KMDEVICE*>(device);
  if (!KMIsValidDevice(d)) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return nullptr;
  }
  const DRIVERDEVMODE& dm = d->devmode;
  const int32_t w = dm.OutPrintableWidth, h = dm.OutPrintableHeight, div = ScaleDivisor(d);
  // The band is one tile, cut the same way as TileOrigin places them: a 4800 x 6400 poster with
  // divisor 2 gives 2400 x 3200.
  kgre::Size band{w, h};
  if (dm.PrintModeCode == 0)
    band = {dm.PrintableWidth, dm.PrintableHeight};
  else if (KMIsPoster(d))
    band = {w / div, h / div};
  else if (KMIsHalfPage(d))
    band = dm.OutputRotated == 1 ? kgre::Size{w, h / 2} : kgre::Size{w / 2, h};
  const bool doc = dm.PrintModeCode == 0;
  KMSetBandGeometry(d, band.cx, band.cy, doc ? dm.dmPublic.dmPrintQuality : int16_t(dm.ScaledXResolution),
                    doc ? dm.dmPublic.dmYResolution : int16_t(dm.ScaledYResolution));
  KMPoolPtr<> bits = d->band.data_size ? KMPoolAlloc(d->band.data_size) : nullptr;
  if (!bits) {
    kgre::EngSetLastError(kgre::kErrorNotEnoughMemory);
    return nullptr;
  }
  std::memset(bits.get(), 0xFF, d->band.data_size);
  // Declared after the bits it draws on, so on an early return the surface is destroyed first.
  std::unique_ptr<kgre::Surface, SurfaceFree> s(
      kgre::EngCreateBitmap(band, int32_t(d->band.stride), kgre::kBmf1Bpp, 0, bits.get()));
  if (!s) {
    kgre::EngSetLastError(kgre::kErrorNotEnoughMemory);
    return nullptr;
  }
  if (!kgre::EngAssociateSurface(s.get(), d->engine_device, kHookMask) || !kgre::EngMarkBandingSurface(s.get()))
    return nullptr;
  // Runs only once the new surface is complete, so a failure above leaves the old one in place. It
  // must precede the two assignments, which would otherwise be freed and cleared.
  DrvDisableSurface(d);  // a second enable replaces the first surface
  d->band.bits = bits.release();
  d->surface = s.release();
  return d->surface;
}

void DrvDisableSurface(void* device) {
  auto* d = static_cast<KMDEVICE*>(device);
  if (!KMIsValidDevice(d)) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return;
  }
  kgre::EngDeleteSurface(d->surface);
  kgre::EngFreeMem(d->band.bits);
  // Cleared so that a second disable, or FreeDevice afterwards, does not free them again.
  d->surface = nullptr;
  d->band.bits = nullptr;
}
