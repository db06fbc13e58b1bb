#include "gfxdrv/startdoc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "comsvc/cs_module.h"
#include "engine/cancel_state.h"
#include "engine/common/list.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/dev_cont.h"
#include "engine/vp.h"
#include "gfxdrv/band_playback.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/dib_strips.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/job_marks.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/job_setup.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/packet_group.h"
#include "gfxdrv/playback_state.h"
#include "gfxdrv/pooled_ports.h"
#include "kernel/km_packets.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/printer_calls.h"

namespace {

constexpr uint32_t kPrinterInfoCap = 1000;  // bytes of level-5 information taken at most
constexpr uint32_t kNameChars = 63;
constexpr uint32_t kPortChars = 127;
constexpr uint32_t kPortListChars = 256;

// The device mode's flag dword: keep the job's copy count when the device
// mode changes.
constexpr uint32_t kKeepCopyCount = 0x40;
// Options word: the job summary was shown; its choices stand.
constexpr uint32_t kSummaryShown = 0x20000;

void CopyText(char16_t* out, size_t capacity, std::u16string_view text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, out);
  std::fill(out + n, out + capacity, char16_t{0});
}

// A text of at most `max` characters, ending at its first NUL.
std::u16string BoundedText(const char16_t* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n]) ++n;
  return std::u16string(text, n);
}

// The printer's name as the spooler knows the job's printer handle; the
// device mode's device name when the spooler cannot say.
std::u16string JobPrinterName(spl::HANDLE printer, const DRIVERDEVMODE& dm) {
  uint32_t needed = 0;
  spl::GetPrinterW(printer, 5, nullptr, 0, &needed);
  needed = std::min(needed, kPrinterInfoCap);
  if (needed >= sizeof(spl::PRINTER_INFO_5W)) {
    std::vector<uint64_t> buffer((needed + 7) / 8);
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    if (spl::GetPrinterW(printer, 5, bytes, needed, &needed)) {
      const auto* info = reinterpret_cast<const spl::PRINTER_INFO_5W*>(bytes);
      const auto* name = reinterpret_cast<const uint8_t*>(info->pPrinterName);
      if (name >= bytes + sizeof *info && name < bytes + needed)
        return BoundedText(info->pPrinterName, (bytes + needed - name) / sizeof(char16_t));
    }
  }
  return BoundedText(dm.dmPublic.dmDeviceName, std::size(dm.dmPublic.dmDeviceName));
}

// A pooled printer serves its jobs on whichever port is free, so no port
// of it may be driven two-way.
void DisableBidiSetting() {
  int32_t st = 0;
  DriverSettings common(&st, u"Common");
  if (st == 0) common.StoreWord(u"Bidi", 0);
}

// The port of the job: the printer's port, or the first port of its pool
// that no job of the model uses in this process. -15 when none is left.
int32_t ChoosePort(PerPrinter& printer, const char16_t* model, uint32_t mode, std::u16string* port) {
  char16_t ports[kPortListChars + 1] = {};
  printer.GetInfo(PerPrinter::kPort, ports, kPortListChars);
  if (!HasPooledPorts(ports)) {
    *port = BoundedText(ports, kPortChars);
    return kGfxOk;
  }
  DisableBidiSetting();
  *port = FirstPooledPort(ports);
  if (mode != kNewJob) return kGfxOk;
  size_t position = 0;
  VirtualPrinter* vp = nullptr;
  while (VPFindPointer(model, port->c_str(), &vp) == 0) {
    *port = NextPooledPort(ports, &position);
    if (port->empty()) {
      // The refusal is told against the printer's first port.
      *port = FirstPooledPort(ports);
      return kGfxPortInUse;
    }
  }
  return kGfxOk;
}

// A new page after the current one, which is closed and deleted: 0 with
// the new page current; on failure the old page stays current.
int32_t StartNextPage(DeviceContext* dc, uint16_t number) {
  DDIPage* old = CurrentPageOf(dc);
  int32_t st = kGfxOk;
  auto* page = new (std::nothrow) DDIPage(dc, number, old, &st);
  if (!page) return kGfxNoMemory;
  if (st < 0) {
    page->Close(dc, 0);
    delete page;
    SetCurrentPage(dc, old);
    return st;
  }
  if (old) {
    old->Close(dc, 0);
    delete old;
  }
  SetCurrentPage(dc, page);
  return kGfxOk;
}

int32_t StartNewJob(DeviceContext* dc, const DRIVERDEVMODE& dm, PerPrinter& printer) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  // One job, one context: a second first StartDoc in the stream is refused.
  if (JobDataOf(dc) || ps->contextMade) return kGfxRefused;
  int32_t st = CreateJobContext(dc, dm, kNewJob, printer);
  if (st < 0) return st;
  if ((st = DCGetVP(dc)) < 0) return st;
  dc->pageCount = 0;
  ResetJobState(dc);
  if (DDIJOBDATA* job = JobDataOf(dc); job && !job->DibStrips) {
    int32_t made = 0;
    job->DibStrips = new (std::nothrow) DIBStripAccumulator(dc, kDibStripBytes, &made);
    if (!job->DibStrips) return kGfxNoMemory;
    if (made < 0) {
      delete job->DibStrips;
      job->DibStrips = nullptr;
      return made;
    }
  }
  if (!ps->Brushes && !(ps->Brushes = new (std::nothrow) List)) return kGfxNoMemory;
  if ((st = StartNextPage(dc, 1)) < 0) return st;
  SetBusyMark(dc);
  return kGfxOk;
}

int32_t ChangeDevMode(DeviceContext* dc, DRIVERDEVMODE dm, PerPrinter& printer) {
  if (dc->lastError < 0 || dc->jobFailed == 1) {
    dc->lastError = kGfxCancelled;
    return kGfxOk;
  }
  DDIPage* page = CurrentPageOf(dc);
  uint16_t divisor = 1;
  if ((dc->layoutMode & (0x04 | 0x10 | 0x20)) && dc->pageCount > 0) {
    if (dc->layoutMode & 0x10) divisor = GetSheetGrid(dc->nUpChoice).pages;
    // Pages already on the sheet keep their paper; the same orientation
    // needs nothing rebuilt.
    dm.dmPublic.dmPaperSize = static_cast<int16_t>(dc->paperSize3);
    if (static_cast<uint16_t>(dm.dmPublic.dmOrientation) == page->PageData.orientation) return kGfxOk;
    // The sheet in progress is printed before the new orientation starts one.
    if (dc->layoutMode == 16) {
      FinishSheet(dc, false);
      page = CurrentPageOf(dc);
    }
  }
  if (dm.ProgramFlags & kKeepCopyCount) dm.dmPublic.dmCopies = static_cast<int16_t>(dc->copyCount);
  if (dc->options & kSummaryShown) {
    const PUBLICPAGEDATA& pd = page->PageData;
    dm.Flag9084 = (pd.pageFlags & 0x02) ? 2 : 0;
    dm.QualityIndex = pd.quality;
    dm.MediaCode = pd.media;
    dm.dmPublic.dmCopies = static_cast<int16_t>(dc->copyCount);
  }
  int32_t st = CreateJobContext(dc, dm, kDevModeChange, printer);
  if (st < 0) return st;
  if ((st = StartNextPage(dc, static_cast<uint16_t>(dc->pageCount / divisor + 1))) < 0) return st;
  ResetPageColours(dc);
  return kGfxOk;
}

// Reports the failure and marks the job failed; a refused port leaves the
// busy mark of the job that holds it alone.
void FailStartDoc(DeviceContext* dc, int32_t status) {
  int16_t index = PrinterIndexOf(dc);
  if (!dc->capabilities) {
    VPCapabilities* caps = nullptr;
    uint16_t i = 0;
    if (VPCapabilities::VPCapGetPointer(caps, dc->printerName, dc->portName) == 0 && caps->GetPrinterIndex(&i) == 0)
      index = static_cast<int16_t>(i);
  }
  ReportJobError(dc, status, index);
  if (status != kGfxPortInUse) ClearBusyMark(dc);
  dc->jobFailed = 1;
}

}  // namespace

int32_t GetCapabilityDefaults(VPCapabilities* caps, uint16_t* word) {
  if (!caps) return kGfxBadArg;
  DEFAULTS defaults{};
  const int32_t st = caps->GetDefaults(&defaults);
  if (st < 0) return st;
  *word = static_cast<uint16_t>(defaults.word);
  return kGfxOk;
}

int32_t ResetJobState(DeviceContext* dc) {
  dc->pageCount = 0;
  dc->savedPagesHead = dc->savedPagesTail = nullptr;
  dc->jobFailed = 0;
  dc->lastError = 0;
  if (dc->driverMode == kFrontEnd)
    TlxSetCancelState(dc->printerName, dc->portName, 0, kRunning);
  else
    TlxSetCancelState(dc->modelName, dc->portName, 1, kRunning);
  ResetPageColours(dc);
  return kGfxOk;
}

int32_t CreateJobContext(DeviceContext* dc, DRIVERDEVMODE dm, uint32_t mode, PerPrinter& printer) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  dc->callerWord = 1;
  if (mode == kNewJob && !ps->engineModule) {
    // Kept by the job until Disable: DCCreate overwrites the context's
    // module field.
    CSModule engine = nullptr;
    if (int32_t st = CSLoadLibrary(u"PRNCORE.DLL", &engine); st < 0) return st;
    if (!engine) return kGfxNoLibrary;
    ps->engineModule = engine;
  }
  RemapPaperCodes(dm);

  char16_t model[32] = {};
  printer.GetInfo(PerPrinter::kModelName, model, 31);
  CopyText(dc->modelName, std::size(dc->modelName), model);
  std::u16string port;
  const int32_t chosen = ChoosePort(printer, dc->modelName, mode, &port);
  if (!port.empty() && port.back() == u':') port.pop_back();
  CopyText(dc->portName, kPortChars + 1, port);
  CopyText(dc->outputPort, kPortChars + 1, port);
  if (chosen < 0) return chosen;
  CopyText(dc->documentName, kNameChars + 1, BoundedText(dm.DocumentName, kNameChars));
  VirtualPrinter* vp = nullptr;
  if (mode == kNewJob && VPFindPointer(dc->modelName, dc->portName, &vp) == 0) return kGfxPortInUse;

  VPCapabilities* caps = nullptr;
  if (int32_t st = VPCapabilities::VPCapGetPointer(caps, printer); st < 0) return st;
  uint16_t defaults_word = 0;
  if (int32_t st = GetCapabilityDefaults(caps, &defaults_word); st < 0) return st;
  Res_2d gdi{};
  if (UsesCapabilityResolution(dm.PrintModeCode)) {
    if (int32_t st = caps->GetGDIRes(dm.MediaCode, dm.QualityIndex, dm.HighResFlag, &gdi); st < 0) return st;
  }
  DCSETUP setup{};
  FillJobSetup(dm, mode, *dc, defaults_word, gdi, &setup);

  // DCCreate copies the names into the context it fills.
  const std::u16string name(dc->printerName), port_name(dc->portName), output(dc->outputPort);
  PUBLICPAGEDATA pd{};
  const int32_t st = DCCreate(mode | kDCCapsOnly, kDCSkipSettings, dc, name.c_str(), port_name.c_str(),
                              output.c_str(), &setup, &pd, 1, 0);
  ps->contextMade = 1;  // the pools made so far go with DCDestroy
  if (st < 0) return st;

  if (mode == kNewJob) {
    auto* job = new (std::nothrow) DDIJOBDATA{};
    if (!job) return kGfxNoMemory;
    dc->jobData = job;
    int32_t page_status = kGfxOk;
    auto* page = new (std::nothrow) DDIPage(dc, 0, nullptr, &page_status);
    if (!page) return kGfxNoMemory;
    SetCurrentPage(dc, page);
  } else {
    pd.pageScan = CurrentPageOf(dc)->PageData.pageScan;
  }
  DDIPage* current = CurrentPageOf(dc);
  current->PageData = pd;
  SetCurrentPage(dc, current);
  return kGfxOk;
}

int32_t PlayStartDocPacket(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  const uint8_t* packet = ps->group.ReadPointer;
  int32_t st = ReadPacketBytes(dc, sizeof(KM_STARTDOC_PACKET));
  if (st >= 0) {
    DRIVERDEVMODE dm;
    std::memcpy(&dm, packet + offsetof(KM_STARTDOC_PACKET, devmode), sizeof dm);
    const uint32_t resumed = LoadField<uint32_t>(packet + offsetof(KM_STARTDOC_PACKET, resumed));
    CopyText(dc->printerName, kNameChars + 1, JobPrinterName(ps->head.printer, dm));
    int32_t ignored = 0;
    PerPrinter printer(&ignored, u"", dc->printerName);
    if (resumed != 0 && !CurrentPageOf(dc) && dc->lastError >= 0 && dc->jobFailed != 1) {
      // A device-mode change of a job that never started: there is no
      // context to rebuild.
      ReportJobError(dc, kGfxNotAvailable, -1);
      return 0;
    }
    st = resumed == 0 ? StartNewJob(dc, dm, printer) : ChangeDevMode(dc, dm, printer);
  }
  if (st >= 0) return 1;
  FailStartDoc(dc, st);
  return 0;
}
