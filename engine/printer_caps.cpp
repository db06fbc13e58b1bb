#include "engine/printer_caps.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "engine/engine_status.h"
#include "monitor/vp_cap.h"

PrinterCaps::~PrinterCaps() = default;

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
  int32_t ConvertPaperSizes(int32_t kind, uint16_t value, uint16_t* result) override {
    return VPCapabilities::ConvertPaperSizes(kind, value, result);
  }
  int32_t GetUISettings(UISETTINGS* out) override { return caps_->GetUISettings(out); }

 private:
  VPCapabilities* caps_;
};

// One view per object of DLGSVC's cache, which keeps its objects for the
// life of the process as this keeps their views.
int32_t FromDlgsvc(const char16_t* printer, const char16_t* port, PrinterCaps** out) {
  static std::mutex lock;
  static std::map<VPCapabilities*, std::unique_ptr<DlgsvcCaps>> views;
  VPCapabilities* caps = nullptr;
  const int32_t status = VPCapabilities::VPCapGetPointer(caps, printer, port);
  if (status < 0 || !caps) return status < 0 ? status : kEngBadArg;
  try {
    std::lock_guard<std::mutex> guard(lock);
    auto& view = views[caps];
    if (!view) view = std::make_unique<DlgsvcCaps>(caps);
    *out = view.get();
    return kEngOk;
  } catch (const std::bad_alloc&) {
    return kEngNoMemory;
  }
}

std::atomic<PrinterCapsProvider> g_provider{FromDlgsvc};

}  // namespace

int32_t GetPrinterCaps(const char16_t* printer, const char16_t* port, PrinterCaps** out) {
  if (!out) return kEngBadArg;
  *out = nullptr;
  int32_t status = g_provider.load()(printer ? printer : u"", port ? port : u"", out);
  if (status >= 0 && !*out) status = kEngBadArg;
  if (status < 0) *out = nullptr;
  return status;
}

PrinterCapsProvider SetPrinterCapsProvider(PrinterCapsProvider provider) {
  return g_provider.exchange(provider ? provider : FromDlgsvc);
}
