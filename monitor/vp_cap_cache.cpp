// The process's cache of capability objects: at most 100, searched and
// filled under the named mutex "CVK4vpcap", freed together at library end.

#include <array>
#include <mutex>

#include "comsvc/cs_mutex.h"
#include "engine/common/per_printer.h"
#include "monitor/tlx_error.h"
#include "monitor/vp_cap.h"

class VPCapCache {
 public:
  static constexpr size_t kSlots = 100;

  VPCapCache() : mutex_(u"CVK4vpcap") {}
  ~VPCapCache() {
    for (VPCapabilities*& o : slots_) {
      delete o;
      o = nullptr;
    }
  }

  int32_t Get(VPCapabilities*& out, const char16_t* printer, const char16_t* port) {
    out = nullptr;
    if (mutex_.Aquire() != 0) return kCapErrBadArg;
    int32_t status = Find(out, printer, port);
    mutex_.Release();
    return status;
  }

 private:
  int32_t Find(VPCapabilities*& out, const char16_t* printer, const char16_t* port) {
    if (printer && port) {
      for (VPCapabilities* o : slots_)
        if (o && o->PrinterName() == printer && o->Port() == port) {
          out = o;
          return kCapOk;
        }
    }
    VPCapabilities* made = new VPCapabilities();
    int32_t status = made->Create(printer, port);
    if (status != kCapOk) {
      delete made;
      TlxLogInternalError(status, u"vp_cap", __LINE__);
      return kCapErrBadArg;
    }
    for (VPCapabilities*& o : slots_)
      if (!o) {
        o = made;
        out = o;
        return kCapOk;
      }
    delete made;  // all 100 slots taken
    return kCapErrBadArg;
  }

  CSMutex mutex_;
  std::array<VPCapabilities*, kSlots> slots_ = {};
};

namespace {

// Guards the cache's own life (start, end) against requests of other
// threads; the named mutex guards the search and insertion as designed.
std::mutex g_life;
VPCapCache* g_cache = nullptr;

// Library end frees the objects even when nobody ends the cache.
struct EndAtUnload {
  ~EndAtUnload() { VPCapCacheEnd(); }
} g_end_at_unload;

}  // namespace

void VPCapCacheStart() {
  std::lock_guard<std::mutex> hold(g_life);
  if (!g_cache) g_cache = new VPCapCache();
}

void VPCapCacheEnd() {
  std::lock_guard<std::mutex> hold(g_life);
  delete g_cache;
  g_cache = nullptr;
}

int32_t VPCapabilities::VPCapGetPointer(VPCapabilities*& out, const char16_t* printer, const char16_t* port) {
  std::lock_guard<std::mutex> hold(g_life);
  if (!g_cache) g_cache = new VPCapCache();
  return g_cache->Get(out, printer, port);
}

int32_t VPCapabilities::VPCapGetPointer(VPCapabilities*& out, PerPrinter& printer) {
  out = nullptr;
  char16_t name[PerPrinter::kMaxPrinterName + 1] = {};
  char16_t port[PerPrinter::kMaxPort + 1] = {};
  if (printer.GetInfo(PerPrinter::kPrinterName, name, PerPrinter::kMaxPrinterName) != 0 ||
      printer.GetInfo(PerPrinter::kPort, port, PerPrinter::kMaxPort) != 0)
    return kCapErrBadArg;
  return VPCapGetPointer(out, name, port);
}
