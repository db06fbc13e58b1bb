/*
 * Starts a job by reading its settings, asking the user where needed, and opening either a
 * document or a spool file. StartJobDocument runs Start and records a failure in the context.
 * Start first asks the spooler where the job came from; a remote job skips the dialogs and goes
 * straight to opening. For a local job the summary and the options settle savePages, which must
 * happen before OpenDocumentOrSpoolFile because that function branches on it. Image up-scaling is
 * set up last, once the opening has succeeded.
 */
#include "gfxdrv/job_document.h"

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "comsvc/cs_system.h"
#include "engine/cancel_state.h"
#include "engine/common/settings_store.h"
#include "engine/dev_cont.h"
#include "engine/spoolfil.h"
#include "gfxdrv/ddi_document.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/job_summary.h"
#include "gfxdrv/playback_state.h"
#include "gfxdrv/status_monitor.h"
#include "monitor/info_dlg.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/identity.h"
#include "platform/win/text.h"
#include "plugins/upscutil/upscutil.h"

namespace {

// User-interface flags that let the user choose the summary or preview.
constexpr uint32_t kUiJobOptions = 0x400 | 0x800;
// This is also one of the two kUiJobOptions bits: a printer with 0x400 gets the options but no
// notice, while one with 0x800 alone can get both.
constexpr uint32_t kUiNoNotice = 0x400;
// "Options" has two defaults: 3 (summary) when ReadJobOptions asks and 4 (notice) when
// ShowLayoutNotice asks.
constexpr uint16_t kDefaultOptions = 3, kDefaultContinue = 1, kNoticeOptions = 4;
constexpr uint16_t kContinueSeconds = 60;
constexpr uint32_t kUpscaleAtNormalQuality = 0x100;
constexpr uint32_t kJobInfoCap = 1u << 20;
constexpr uint32_t kComputerNameChars = 80;
constexpr int32_t kIdCancel = 2;

std::atomic<uint16_t> g_continue_seconds{kContinueSeconds};

uint16_t WordOrStore(SettingsStore& s, const char16_t* key, uint16_t def) {
  uint16_t value = def;
  return s.RetrieveOrStoreWord(key, value);
}

// A machine name of another computer: "\\" and a name other than ours.
bool Foreign(const char16_t* machine, std::u16string_view computer) {
  // Each character is tested before the next is read, so a short string is not read past its end.
  // For a computer named PC1, "\\PC2" is foreign; "\\pc1", or a name without the backslashes, is
  // not.
  if (!machine || machine[0] != u'\\' || machine[1] != u'\\' || machine[2] == 0) return false;
  return !win::EqualsNoCase(std::u16string_view(machine + 2), computer);
}

// Level-2 records of the spooler into an aligned buffer of the size it
// asks for (bounded).
template <class Call>
bool QueryRecords(std::vector<uint64_t>* buffer, Call call) {
  // The first call passes no buffer and only learns the size; its result is ignored because it is
  // expected to fail.
  uint32_t needed = 0;
  call(nullptr, 0u, &needed);
  if (needed == 0 || needed > kJobInfoCap) return false;
  // Rounded up to whole 8-byte words, which also aligns the records: 100 bytes become 13 words.
  // The records' string pointers lead into this buffer, so they die with its contents.
  buffer->assign((needed + 7) / 8, 0);
  return call(reinterpret_cast<uint8_t*>(buffer->data()), needed, &needed) != 0;
}

// Picks the notice for the layout, 0 meaning none. The layout mode decides first; mirror and
// two-sided printing count only for modes not listed, and mirror wins, so mirror with duplexMode 2
// gives 0xC0A00000.
DialogCode NoticeCode(const DeviceContext& dc) {
  switch (dc.layoutMode) {
    case 1: case 2: return 0xC0600000;
    case 8:
      switch (dc.enlargeFactor) {
        case 2: return 0xC0C00000;
        case 3: return 0xC0D00000;
        case 4: return 0xC0E00000;
        case 5: return 0xC0F00000;
        default: return 0;
      }
    case 16:
      return dc.nUpChoice == 2 ? 0xC0800000 : dc.nUpChoice == 3 ? 0xC0900000 : 0xC0700000;
    case 32: return 0xC0500000;
    case 256: case 512: return 0xC1000000;
    default:
      if (dc.mirror) return 0xC0A00000;
      return dc.duplexMode == 2 || dc.duplexMode == 3 ? 0xC0B00000 : 0;
  }
}

void UpScaling(DeviceContext* dc, SettingsStore& common) {
  dc->upscaling = 0;
  const uint16_t sharpening = WordOrStore(common, u"ImageSharpening", 1);
  // Without page data the quality becomes 0xFFFF, which fails both quality tests below and leaves
  // up-scaling off.
  const uint16_t quality = dc->pageData ? dc->pageData->quality : 0xFFFF;
  const int32_t arch = CSSystemArchitecture();
  const int32_t os = CSGetOSVersion();
  // Quality 0 qualifies by itself, quality 1 only with bit 0x100 in setupFlags; the processor and
  // system conditions apply to both.
  if (sharpening && (quality == 0 || (quality == 1 && (dc->setupFlags & kUpscaleAtNormalQuality))) && arch >= 3 &&
      arch != 6 && CSHaveFloatingPoint() && (os == 2 || os == 3)) {
    REFINAHANDLE* handle = nullptr;
    if (RefinaInit(&handle, os)) {
      dc->upscaleHandle = handle;
      dc->upscaling = 1;
    }
  }
  dc->upscalingCopy = dc->upscaling;
}

// Chooses among three outputs. With directSaving 0 the job runs in back-end mode and gets a
// document, or a spool file when savePages is set; otherwise it runs in front-end mode with a
// spool file whose name is not asked for.
int32_t OpenDocumentOrSpoolFile(DeviceContext* dc) {
  if (dc->directSaving == 0) {
    dc->driverMode = kBackEnd;
    TlxSetCancelState(dc->modelName, dc->portName, 1, kRunning);
    // Returns at once because the word written at the end belongs only to a spool file.
    if (!dc->savePages) return CreateDDIDocument(&dc->document, dc, 0, 0);
    int32_t st = SFCreateFrontEndSpoolFile(dc, &dc->spoolFile, dc->callerWord, dc->printerName, dc->portName,
                                           dc->documentName, dc->ownerWindow, 1, dc->spoolFileName);
    if (st < 0) return st;
  } else {
    dc->driverMode = kFrontEnd;
    int32_t st = SFCreateFrontEndSpoolFile(dc, &dc->spoolFile, dc->callerWord, dc->printerName, dc->portName,
                                           dc->documentName, dc->ownerWindow, 0, nullptr);
    if (st < 0) return st;
  }
  // The file begins with the context's first word.
  const int32_t wrote = SFWriteData(dc, dc->spoolFile, 2, &dc->callerWord, nullptr);
  return wrote < 0 ? wrote : kGfxOk;
}

int32_t Start(DeviceContext* dc) {
  int32_t st = 0;
  DriverSettings common(&st, u"Common");
  dc->lineThickening = ReadThickenLine(common);
  const PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  const uint32_t job_id = ps ? ps->head.jobId : 0;
  // A remote job gets no summary, preview or notice, and its options word is cleared. A failed
  // spooler query answers 0, so such a job is treated as local.
  if (IsRemoteJob(dc->printerName, dc->portName, dc->documentName, job_id) == 1) {
    dc->options = 0;
  } else {
    VPCapabilities* caps = nullptr;
    if ((st = VPCapabilities::VPCapGetPointer(caps, dc->printerName, dc->portName)) < 0) return st;
    dc->options = ReadJobOptions(common, caps);
    int32_t status = kGfxOk;
    // A cancelled summary is only noted here; the preview message and the savePages choice still
    // follow before the status is returned.
    if (dc->options & kOptionSummary) {
      if (ShowJobSummaryDialog(dc) == 0)
        status = kGfxCancelled;
      else if (!dc->multiCopy)
        dc->multiCopy = dc->copyCount > 1 && dc->copyMode == 1 ? 1 : 0;
    }
    if (dc->options & kOptionPreview)
      SendStatusMonitorMessage(dc->printerName, dc->portName, kMonitorJobPreviewed, 0, 0, true);
    // Must come after the summary, which can set multiCopy: confirmed with copyCount 3 and
    // copyMode 1, the job is saved first even without a preview.
    if (dc->directSaving == 0 && ((dc->options & kOptionPreview) || dc->multiCopy)) dc->savePages = 1;
    if (status < 0) return status;
    uint32_t ui_flags = 0;
    caps->GetUIFlags(&ui_flags);
    // Shown before anything is opened, so a cancelled notice leaves no document or spool file
    // behind.
    if (!(ui_flags & kUiNoNotice) && (st = ShowLayoutNotice(dc)) < 0) return st;
  }
  if ((st = OpenDocumentOrSpoolFile(dc)) < 0) return st;
  // Runs after the opening, so a job that fails to open never acquires an up-scaling handle here.
  UpScaling(dc, common);
  return kGfxOk;
}

}  // namespace

void GfxSetContinueSeconds(uint16_t seconds) {
  // 0 and kNoAutoContinue both fall back to 60, since the latter in the options word would mean no
  // automatic continuing at all.
  g_continue_seconds = seconds == 0 || seconds == kNoAutoContinue ? kContinueSeconds : seconds;
}

uint32_t ReadThickenLine(SettingsStore& common) { return common.RetrieveWord(u"ThickenLine") ? kThickenLines : 0; }

// Builds the word by OR: the seconds or kNoAutoContinue share it with the flag bits. "Options" 3
// with "PrtContinue" 1 gives 60 | kOptionSummary by default; choice 1 adds neither a time nor a
// dialog bit.
uint32_t ReadJobOptions(SettingsStore& common, VPCapabilities* caps) {
  uint32_t options = 0;
  uint32_t ui_flags = 0;
  if (caps && caps->GetUIFlags(&ui_flags) >= 0 && (ui_flags & kUiJobOptions)) {
    const uint16_t choice = WordOrStore(common, u"Options", kDefaultOptions);
    if (choice != 1)
      options |= WordOrStore(common, u"PrtContinue", kDefaultContinue) ? g_continue_seconds.load() : kNoAutoContinue;
    if (choice == 2) options |= kOptionPreview;
    if (choice == 3) options |= kOptionSummary;
  }
  // This setting works the other way round from the next two: its bit is set when the stored word
  // is 0.
  if (common.RetrieveWord(u"NDryTime") == 0) options |= kOptionNoDryTime;
  if (common.RetrieveWord(u"NBidi")) options |= kOptionNBidi;
  if (common.RetrieveWord(u"FastTransDryTime")) options |= kOptionFastDryTime;
  return options;
}

// Asks for the job by its number first. Only if that query fails does it search the printer's
// queue for the document name. Whatever cannot be found out answers 0.
int32_t IsRemoteJob(const char16_t* printer, const char16_t*, const char16_t* document, uint32_t job_id) {
  std::u16string computer = win::ComputerName();
  if (computer.size() > kComputerNameChars) computer.resize(kComputerNameChars);
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(printer, &h, nullptr) || !h) return 0;
  int32_t remote = 0;
  std::vector<uint64_t> buffer;
  if (QueryRecords(&buffer, [&](uint8_t* b, uint32_t size, uint32_t* needed) {
        return spl::GetJobW(h, job_id, 2, b, size, needed);
      })) {
    remote = Foreign(reinterpret_cast<const spl::JOB_INFO_2W*>(buffer.data())->pMachineName, computer);
  } else if (QueryRecords(&buffer, [&](uint8_t* b, uint32_t size, uint32_t* needed) {
               return spl::GetPrinterW(h, 2, b, size, needed);
             })) {
    // The count is copied out before the same buffer is refilled with the job records, which would
    // overwrite it.
    const uint32_t count = reinterpret_cast<const spl::PRINTER_INFO_2W*>(buffer.data())->cJobs;
    uint32_t returned = 0;
    if (count && QueryRecords(&buffer, [&](uint8_t* b, uint32_t size, uint32_t* needed) {
          return spl::EnumJobsW(h, 0, count, 2, b, size, needed, &returned);
        })) {
      const auto* jobs = reinterpret_cast<const spl::JOB_INFO_2W*>(buffer.data());
      // The first job of our document's name decides.
      for (uint32_t i = 0; i < returned; ++i) {
        if (!jobs[i].pDocument || !document || !win::EqualsNoCase(std::u16string_view(jobs[i].pDocument), document))
          continue;
        remote = Foreign(jobs[i].pMachineName, computer);
        break;
      }
    }
  }
  spl::ClosePrinter(h);
  return remote;
}

int32_t ShowLayoutNotice(DeviceContext* dc) {
  int32_t st = 0;
  DriverSettings common(&st, u"Common");
  if (st != 0) return -1;
  MonitorClient client = Monitor::MonUseMonitor(u"DDI");
  const DialogCode code = NoticeCode(*dc);
  if (WordOrStore(common, u"Options", kNoticeOptions) == kNoticeOptions && code != 0) {
    uint16_t paper = 0;
    VPCapabilities::ConvertPaperSizes(7, dc->pageData ? dc->pageData->paperSize : 0, &paper);
    if (InfoDlgProc* dlg = InfoDlgProc::CreateDlgProc(client, code, nullptr, paper, dc->printerName, nullptr,
                                                       nullptr)) {
      // A dialog that answers 0 counts as cancelled, just like its Cancel button. If no dialog
      // could be made, the job goes on.
      if (dlg->DoDlg() == 0 || dlg->ReturnedButtonID() == kIdCancel) {
        dc->jobFailed = 2;
        dc->lastError = kGfxCancelled;
      }
    }
  }
  if (client) Monitor::MonFreeMonitor(client);
  // The answer is read back from lastError, so a cancellation already recorded there is also
  // reported.
  return dc->lastError == kGfxCancelled ? kGfxCancelled : kGfxOk;
}

int32_t StartJobDocument(DeviceContext* dc) {
  if (!dc) return kGfxBadArg;
  const int32_t st = Start(dc);
  // Written only on failure, so a successful start leaves an earlier error in place.
  if (st < 0) dc->lastError = st;
  return st < 0 ? st : kGfxOk;
}
