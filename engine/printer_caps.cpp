/*
 * Answers the engine's questions about a printer by passing them on to DLGSVC's capability object
 * through a thin adapter. GetPrinterCaps calls whichever provider is installed. The default one
 * asks DLGSVC for the object and hands out its adapter from a process-wide map, so repeated
 * lookups of one object give the same pointer. The base class's own answers stand in where a
 * capability object does not override a query.
 */
#include "engine/printer_caps.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "engine/engine_status.h"
#include "monitor/vp_cap.h"

PrinterCaps::~PrinterCaps() = default;
int32_t PrinterCaps::GetBasicInfo(BASICINFO*) { return kEngNotAvailable; }
int32_t PrinterCaps::GetEncapsulatorData(EncapsulatorData*) { return kEngNotAvailable; }
int32_t PrinterCaps::GetDataCommPathData(DataCommPathData*) { return kEngNotAvailable; }
int32_t PrinterCaps::GetFriendlyName(char16_t*, uint32_t) { return kEngNotAvailable; }
int32_t PrinterCaps::GetRealName(char16_t*, uint32_t) { return kEngNotAvailable; }
int32_t PrinterCaps::IsValidMediaType(uint16_t, uint16_t*) { return 0; }
VPCapabilities* PrinterCaps::Object() const { return nullptr; }

namespace {

// DLGSVC's capability object seen through the engine's queries.
class DlgsvcCaps final : public PrinterCaps {
 public:
  explicit DlgsvcCaps(VPCapabilities* caps) : caps_(caps) {}
  int32_t GetPrintMode(PrintMode* out, uint16_t media, uint16_t a, uint16_t b, uint16_t c) override {
    return caps_->GetPrintMode(out, media, a, b, c);
  }
  int32_t GetDotwellIndex(uint16_t* out) override { return caps_->GetDotwellIndex(out); }
  int32_t GetPaperFormat(PAPERFORMAT* out, uint16_t paper, uint16_t x_res, uint16_t y_res, uint16_t orientation,
                         uint16_t custom_width, uint16_t custom_height) override {
    return caps_->GetPaperFormat(out, paper, x_res, y_res, orientation, custom_width, custom_height);
  }
  // The conversion is a static function of VPCapabilities, so the answer does not depend on the
  // printer behind this view.
  int32_t ConvertPaperSizes(int32_t kind, uint16_t value, uint16_t* result) override {
    return VPCapabilities::ConvertPaperSizes(kind, value, result);
  }
  int32_t GetUISettings(UISETTINGS* out) override { return caps_->GetUISettings(out); }
  int32_t GetBasicInfo(BASICINFO* out) override { return caps_->GetBasicInfo(out); }
  int32_t GetEncapsulatorData(EncapsulatorData* out) override { return caps_->GetEncapsulatorData(out); }
  int32_t GetDataCommPathData(DataCommPathData* out) override { return caps_->GetDataCommPathData(out); }
  int32_t GetFriendlyName(char16_t* buffer, uint32_t size) override { return caps_->GetFriendlyName(buffer, size); }
  int32_t GetRealName(char16_t* buffer, uint32_t size) override { return caps_->GetRealName(buffer, size); }
  int32_t IsValidMediaType(uint16_t media, uint16_t* quality) override {
    return caps_->IsValidMediaType(media, quality);
  }
  VPCapabilities* Object() const override { return caps_; }

 private:
  VPCapabilities* caps_;
};

// One view per object of DLGSVC's cache, which keeps its objects for the
// life of the process as this keeps their views.
PrinterCaps* ViewOf(VPCapabilities* caps) {
  static std::mutex lock;
  static std::map<VPCapabilities*, std::unique_ptr<DlgsvcCaps>> views;
  if (!caps) return nullptr;
  try {
    std::lock_guard<std::mutex> guard(lock);
    // A new key starts with a null view. If making the adapter then runs out of memory, the null
    // entry stays in the map and the next call for the same object tries again.
    auto& view = views[caps];
    if (!view) view = std::make_unique<DlgsvcCaps>(caps);
    return view.get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t FromDlgsvc(const char16_t* printer, const char16_t* port, PrinterCaps** out) {
  VPCapabilities* caps = nullptr;
  const int32_t status = VPCapabilities::VPCapGetPointer(caps, printer, port);
  // A negative status goes back unchanged, while success without an object becomes kEngBadArg.
  // ViewOf therefore gets a real object here, and a null from it can only mean that memory ran
  // out.
  if (status < 0 || !caps) return status < 0 ? status : kEngBadArg;
  *out = ViewOf(caps);
  return *out ? kEngOk : kEngNoMemory;
}

// Atomic because the provider can be exchanged while other threads look up printers; a lookup that
// has already loaded the old provider finishes with it.
std::atomic<PrinterCapsProvider> g_provider{FromDlgsvc};

}  // namespace

PrinterCaps* PrinterCapsOf(VPCapabilities* caps) { return ViewOf(caps); }

int32_t GetPrinterCaps(const char16_t* printer, const char16_t* port, PrinterCaps** out) {
  if (!out) return kEngBadArg;
  *out = nullptr;
  // Providers receive empty strings in place of null names, so they need no null checks of their
  // own.
  int32_t status = g_provider.load()(printer ? printer : u"", port ? port : u"", out);
  // Callers may rely on a non-negative status coming with a non-null object, whatever the provider
  // did. On failure, a pointer the provider may have left behind is cleared.
  if (status >= 0 && !*out) status = kEngBadArg;
  if (status < 0) *out = nullptr;
  return status;
}

PrinterCapsProvider SetPrinterCapsProvider(PrinterCapsProvider provider) {
  return g_provider.exchange(provider ? provider : FromDlgsvc);
}
