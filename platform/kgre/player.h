#pragma once
// The engine's side of a print job: a printer graphics driver loaded by
// name, a device enabled on it, and a document played page by page and
// band by band through the driver's hooked drawing calls. Tests drive it,
// and so will the whole-job runner.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/kgre/driver.h"
#include "platform/kgre/engine.h"
#include "platform/kgre/export.h"
#include "platform/kgre/font.h"

namespace win {
class Module;
}

namespace kgre {

// Drawing operations in page coordinates. Objects they point to belong to
// the caller and outlive the play; a missing clip is the engine's trivial
// clip of the band.
struct BitBltOp {
  Surface* source = nullptr;
  Surface* mask = nullptr;
  std::optional<Clip> clip;
  Translation* xlate = nullptr;
  std::optional<Rect> target;
  std::optional<Point> source_point;
  std::optional<Point> mask_point;
  Brush* brush = nullptr;
  std::optional<Point> brush_origin;
  Rop4 rop4 = 0xCCCC;
};

struct StretchBltOp {
  Surface* source = nullptr;
  Surface* mask = nullptr;
  std::optional<Clip> clip;
  Translation* xlate = nullptr;
  std::optional<ColorAdjustment> adjustment;
  std::optional<Point> halftone_origin;
  std::optional<Rect> target;
  std::optional<Rect> source_rect;
  std::optional<Point> mask_point;
  uint32_t mode = 3;
};

struct CopyBitsOp {
  Surface* source = nullptr;
  std::optional<Clip> clip;
  Translation* xlate = nullptr;
  std::optional<Rect> target;
  std::optional<Point> source_point;
};

struct LineToOp {
  std::optional<Clip> clip;
  Brush* brush = nullptr;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::optional<Rect> bounds;
  Mix mix = 0x0D0D;
};

struct PaintOp {
  std::optional<Clip> clip;
  Brush* brush = nullptr;
  std::optional<Point> brush_origin;
  Mix mix = 0x0D0D;
};

struct StrokePathOp {
  Path path;
  std::optional<Clip> clip;
  Brush* brush = nullptr;
  std::optional<Point> brush_origin;
  std::optional<LineAttrs> attrs;
  Mix mix = 0x0D0D;
};

struct FillPathOp {
  Path path;
  std::optional<Clip> clip;
  Brush* brush = nullptr;
  std::optional<Point> brush_origin;
  Mix mix = 0x0D0D;
  uint32_t options = kFillAlternate;
};

struct StrokeAndFillPathOp {
  Path path;
  std::optional<Clip> clip;
  Brush* stroke = nullptr;
  std::optional<LineAttrs> attrs;
  Brush* fill = nullptr;
  std::optional<Point> brush_origin;
  Mix fill_mix = 0x0D0D;
  uint32_t options = kFillAlternate;
};

struct TextOutOp {
  TextString text;  // background and glyph origins in page coordinates
  Font* font = nullptr;
  std::optional<Clip> clip;
  std::optional<Rect> opaque;
  Brush* foreground = nullptr;
  Brush* opaque_brush = nullptr;
  Mix mix = 0x0D0D;
};

using Operation = std::variant<BitBltOp, StretchBltOp, CopyBitsOp, LineToOp, PaintOp, StrokePathOp, FillPathOp,
                               StrokeAndFillPathOp, TextOutOp>;

struct Page {
  std::vector<Operation> ops;
};

struct Document {
  std::u16string name;
  uint32_t job_id = 1;
  std::vector<Page> pages;
};

// A printer graphics driver loaded by name through the module loader.
class KGRE_API PrinterDriver {
 public:
  // Null when the module or its DrvEnableDriver is missing or the driver
  // refuses the engine.
  static std::unique_ptr<PrinterDriver> Load(std::u16string_view name);
  ~PrinterDriver();
  PrinterDriver(const PrinterDriver&) = delete;
  PrinterDriver& operator=(const PrinterDriver&) = delete;

  // The driver's entry of that index; null when it has none.
  void* Entry(uint32_t index) const { return index < kIndexCount ? entries_[index] : nullptr; }
  // DrvEnableDriver as is.
  BOOL EnableDriver(uint32_t engine_version, uint32_t size, DriverEnableData* data) const;
  const std::u16string& name() const { return name_; }

 private:
  PrinterDriver() = default;
  win::Module* module_ = nullptr;
  std::u16string name_;
  EnableDriverFn enable_ = nullptr;
  void* entries_[kIndexCount] = {};
};

struct DeviceSetup {
  std::u16string logical_address = u"Brevant on LPT1:";
  std::u16string device_name = u"Brevant";
  uint32_t pattern_count = 6;
  uint32_t gdi_size = sizeof(GdiInfo);
  uint32_t dev_size = sizeof(DevInfo);
};

// One device context printing through the driver.
class KGRE_API PrinterDevice {
 public:
  PrinterDevice(const PrinterDriver& driver, SpoolSink* spooler, DeviceSetup setup = {});
  ~PrinterDevice();
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  // DrvEnablePDEV (with the device mode, or none), DrvCompletePDEV,
  // DrvEnableSurface.
  bool Enable(const void* devmode);
  // A new driver device for the device mode takes over from the old one
  // (DrvResetPDEV), which is then disabled; the new one gets a surface.
  bool Reset(const void* devmode);
  void Disable();

  BOOL StartDoc(const char16_t* name, uint32_t job_id = 1);
  BOOL EndDoc();
  BOOL StartPage();
  BOOL SendPage();
  BOOL StartBanding(Point* origin);
  BOOL NextBand(Point* origin);

  // StartPage, then the page's operations in every band the driver asks
  // for, then SendPage. False when a page or band call failed, or when the
  // driver asks for more than BandLimit() bands.
  bool PlayPage(const Page& page);
  // The most bands a page may take: kBandPassesPerPage rounds over the
  // page's longer side in bands no higher than the surface's shorter side.
  size_t BandLimit() const;
  // Room for a scan and a recording pass over each of up to 25 tiles.
  static constexpr int64_t kBandPassesPerPage = 64;
  // StartDoc, the pages, EndDoc.
  bool Play(const Document& doc);
  // One operation at the band origin, as the engine calls the hooked entry;
  // refused path calls are retried the engine's way, and wide geometric
  // lines are widened and filled for a driver that does not draw them.
  // The driver's answer.
  BOOL Draw(const Operation& op, Point origin);

  // The band origins the driver gave for each page played, the x = -1 end
  // not included.
  const std::vector<std::vector<Point>>& bands() const { return bands_; }
  void* driver_device() const { return engine_.driver_device; }
  Surface* surface() const { return engine_.surface; }
  EngineDevice* engine() { return &engine_; }
  const GdiInfo& gdi() const { return gdi_; }
  const DevInfo& devinfo() const { return devinfo_; }
  const std::vector<Surface*>& patterns() const { return patterns_; }

 private:
  void* EnablePDEV(const void* devmode);
  void DisableDevice(void* device);
  Brush* Own(Brush* brush);
  // The path's interior by the fill rule, painted through the band's clip.
  BOOL PaintInterior(const Path& flat, uint32_t options, Clip* clip, Brush* brush, Point* brush_origin, Mix mix);
  // A fill the engine's way: the driver's FillPath, again with curves
  // flattened, then the interior painted when the driver still refuses.
  BOOL FillArea(Path path, uint32_t options, Clip* clip, Brush* brush, Point* brush_origin, Mix mix);
  template <typename Fn>
  Fn Entry(uint32_t index) const {
    return reinterpret_cast<Fn>(driver_.Entry(index));
  }

  const PrinterDriver& driver_;
  SpoolSink* spooler_;
  DeviceSetup setup_;
  EngineDevice engine_;
  GdiInfo gdi_{};
  DevInfo devinfo_{};
  std::vector<Surface*> patterns_;
  std::vector<std::vector<Point>> bands_;
};

// The pixels inside the path's figures (closed for the fill) as rectangles
// by the fill rule, cut to the clip when one is given.
KGRE_API std::vector<Rect> PathInterior(const Path& path, uint32_t options, const Clip* clip);

}  // namespace kgre
