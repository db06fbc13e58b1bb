// DrvDocumentEvent: the device mode handed to the graphics engine while it
// makes or resets a device context, and the start of a document.
#include <mutex>
#include <set>
#include <string>

#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "platform/win/clock.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"
#include "propui/devmode_edit.h"
#include "propui/entries.h"

namespace {

// The device modes this process handed out at a PRE event and that no POST
// event has freed yet: a POST frees only these, whatever their bytes.
std::mutex g_lock;
// Callers hold g_lock for as long as they use the set.
std::set<DRIVERDEVMODE*>& HandedOut() {
  static std::set<DRIVERDEVMODE*> blocks;
  return blocks;
}

// Builds the device mode for a PRE event: the printer's stored mode, the application's merged over
// it, then the geometry fix. A null application mode leaves the printer's own. The block belongs
// to this function until it is entered in HandedOut, so earlier failures delete it, and `out` is
// written only on success.
int32_t MakeDcDevMode(spl::HANDLE printer, const DEVMODEW* app, void* out) {
  int32_t st = -1;
  PerPrinter p(&st, printer);
  if (st != 0) return spl::DOCUMENTEVENT_FAILURE;
  auto* dm = new (std::nothrow) DRIVERDEVMODE{};
  if (!dm) return spl::DOCUMENTEVENT_FAILURE;
  uint16_t size = 0;
  if (p.GetData(PerPrinter::kDevMode, dm, sizeof *dm, &size) != 0 || MergeDevMode(dm, app, p) == 0) {
    delete dm;
    return spl::DOCUMENTEVENT_FAILURE;
  }
  // The status can be ignored: a failed fix leaves the merged mode as it was, and that is still
  // handed out.
  FixCreateDCDevMode(dm, p);
  ReadUserModeText(dm);
  // The merge works out the resolution only when the application flagged print quality, so the 75
  // dpi rule is applied here for the other cases too.
  if (dm->ProgramFlags & 0x80) {
    dm->dmPublic.dmPrintQuality = dm->dmPublic.dmYResolution = 75;
    dm->XResolution = dm->YResolution = 75;
  }
  {
    std::lock_guard<std::mutex> l(g_lock);
    HandedOut().insert(dm);
  }
  *static_cast<DRIVERDEVMODE**>(out) = dm;
  return spl::DOCUMENTEVENT_SUCCESS;
}

void FreeDcDevMode(void* in) {
  if (!in) return;
  auto* dm = *static_cast<DRIVERDEVMODE**>(in);
  {
    std::lock_guard<std::mutex> l(g_lock);
    // Looks the address up without reading the block. Erasing under the lock lets just one POST
    // win a given block, so a repeated event returns here and the delete can run outside the lock.
    if (!dm || !HandedOut().erase(dm)) return;
  }
  delete dm;
}

void StartDoc(spl::HANDLE printer, void* in) {
  const auto* doc = in ? *static_cast<const spl::DOCINFOW* const*>(in) : nullptr;
  if (doc && doc->lpszDocName && doc->lpszDocName[0]) {
    int32_t st = -1;
    DriverSettings common(&st, u"Common");
    uint16_t def = 0;
    // Off by default, since the fallback is 0; a nonzero word records the tick count against the
    // document's name.
    if (st == 0 && common.RetrieveOrStoreWord(u"Timings", def) != 0)
      win::ProfileSet(win::ProfilePath(u"TIMINGS.INI"), doc->lpszDocName, u"StartDoc",
                      win::FromUtf8(std::to_string(win::GetTickCount())));
  }
  int32_t st = -1;
  PerPrinter p(&st, printer);
  char16_t name[262] = {};
  // Only printers with a network-style name start the monitor program: \\server\laser does, a
  // plain Laser doesn't.
  if (st == 0 && p.GetInfo(PerPrinter::kPrinterName, name, 261) == 0 && name[0] == u'\\' && name[1] == u'\\')
    StartMonitorProgram();
}

}  // namespace

extern "C" int32_t DrvDocumentEvent(spl::HANDLE printer, ui::HDC, int32_t event, uint32_t, void* in, uint32_t,
                                    void* out) {
  switch (event) {
    case spl::DOCUMENTEVENT_CREATEDCPRE:
    case spl::DOCUMENTEVENT_RESETDCPRE: {
      if (!in || !out) return spl::DOCUMENTEVENT_FAILURE;
      // The two events wrap the application's mode differently: creation passes a structure with a
      // pdm member, reset passes a pointer to the device mode pointer.
      const DEVMODEW* app = event == spl::DOCUMENTEVENT_CREATEDCPRE
                                ? static_cast<const spl::DOCEVENT_CREATEDCPRE*>(in)->pdm
                                : *static_cast<DEVMODEW* const*>(in);
      return MakeDcDevMode(printer, app, out);
    }
    case spl::DOCUMENTEVENT_CREATEDCPOST:
    case spl::DOCUMENTEVENT_RESETDCPOST: FreeDcDevMode(in); return spl::DOCUMENTEVENT_SUCCESS;
    case spl::DOCUMENTEVENT_STARTDOC: StartDoc(printer, in); return spl::DOCUMENTEVENT_SUCCESS;
    default: return spl::DOCUMENTEVENT_SUCCESS;
  }
}
