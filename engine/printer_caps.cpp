#include "engine/printer_caps.h"

#include <atomic>

#include "engine/engine_status.h"

PrinterCaps::~PrinterCaps() = default;

namespace {

// DLGSVC's capability cache.
int32_t FromDlgsvc(const char16_t*, const char16_t*, PrinterCaps** out) {
  *out = nullptr;
  return kCapErrNoFile;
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
