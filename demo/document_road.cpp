#include "demo/document_road.h"

#include <algorithm>
#include <filesystem>

#include "demo/disk_full.h"
#include "demo/document_page.h"
#include "comsvc/cs_module.h"
#include "demo/spill_folder.h"
#include "engine/common/devmode.h"
#include "engine/common/settings_store.h"
#include "platform/kgre/player.h"
#include "platform/kgre/spooler_job_sink.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_end_text.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/document_properties.h"
#include "platform/spooler/driver_ui.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/file_util.h"
#include "platform/win/module.h"
#include "platform/win/root.h"
#include "shim/ui_entries.h"
#include "platform/win/text.h"

namespace demo {

namespace {

namespace fs = std::filesystem;

bool ReadAll(const fs::path& path, std::vector<uint8_t>* out) {
  auto data = win::ReadFile(path);
  if (!data) return false;
  out->assign(data->begin(), data->end());
  return true;
}

std::string Spooler(const std::string& what) { return what + " (spooler error " + std::to_string(spl::GetLastError()) + ")"; }

// The job's writes, keeping the spooler's answer to the first that failed:
// the drawing's failure is told by its cause.
class DocumentSink : public kgre::SpoolerJobSink {
 public:
  using SpoolerJobSink::SpoolerJobSink;
  kgre::BOOL Write(const void* data, uint32_t bytes, uint32_t* written) override {
    const kgre::BOOL ok = SpoolerJobSink::Write(data, bytes, written);
    if (!ok && failed_ == 0) failed_ = spl::GetLastError();
    return ok;
  }
  uint32_t failed() const { return failed_; }

 private:
  uint32_t failed_ = 0;
};

// Loads the printer's driver DRVSHIM as the graphics engine does when it
// makes a device context.
class PrinterDriverModule {
 public:
  PrinterDriverModule() {
    if (!win::Ok(win::Module::Load(u"DRVSHIM.DLL", &module_))) module_ = nullptr;
  }
  ~PrinterDriverModule() {
    if (module_) win::Module::Free(module_);
  }
  PrinterDriverModule(const PrinterDriverModule&) = delete;
  PrinterDriverModule& operator=(const PrinterDriverModule&) = delete;
  DrvDocumentEventFn DocumentEvent() const {
    return module_ ? reinterpret_cast<DrvDocumentEventFn>(module_->Symbol("DrvDocumentEvent")) : nullptr;
  }

 private:
  win::Module* module_ = nullptr;
};

// The job's device mode, as an application makes it: the printer's own from
// its driver (DocumentPropertiesW with DM_OUT_BUFFER), the job's choices set
// in it and merged back by the driver (DM_IN_BUFFER | DM_OUT_BUFFER).
bool JobDeviceMode(spl::HANDLE printer, const PrintJob& job, const DocumentChoices& choices, DRIVERDEVMODE* out,
                   std::string* error) {
  const int32_t size = spl::DocumentPropertiesW(nullptr, printer, job.printer.c_str(), nullptr, nullptr, 0);
  if (size != static_cast<int32_t>(sizeof(DRIVERDEVMODE))) {
    *error = size < 0 ? Spooler("the printer's driver gives no device mode")
                      : "the printer's driver answers a device mode of " + std::to_string(size) + " bytes, not " +
                            std::to_string(sizeof(DRIVERDEVMODE));
    return false;
  }
  DRIVERDEVMODE dm{};
  if (spl::DocumentPropertiesW(nullptr, printer, job.printer.c_str(), &dm.dmPublic, nullptr, spl::DM_OUT_BUFFER) !=
      1) {
    *error = Spooler("the printer's driver gives no device mode");
    return false;
  }
  if (!choices.printer_defaults) {
    dm.QualityIndex = job.quality;
    dm.MediaCode = job.media;
    dm.dmPublic.dmCopies = static_cast<int16_t>(choices.copies);
    dm.dmPublic.dmCollate = choices.collate ? 1 : 0;
    dm.dmPublic.dmFields |= DM_PRINTQUALITY | DM_COPIES | DM_COLLATE;
  }
  dm.dmPublic.dmOrientation = 1;  // the document is a portrait page
  dm.dmPublic.dmFields |= DM_ORIENTATION;
  DRIVERDEVMODE asked = dm;
  if (spl::DocumentPropertiesW(nullptr, printer, job.printer.c_str(), &dm.dmPublic, &asked.dmPublic,
                               spl::DM_IN_BUFFER | spl::DM_OUT_BUFFER) != 1) {
    *error = Spooler("the printer's driver does not take the document's device mode");
    return false;
  }
  *out = dm;
  return true;
}

// The device mode an application's device context gets on the printer, as
// the graphics engine asks the printer's driver when it makes one from the
// application's device mode: its page geometry fixed for the paper.
bool DeviceContextMode(spl::HANDLE printer, DRIVERDEVMODE* dm, std::string* error) {
  PrinterDriverModule driver;
  const auto event = driver.DocumentEvent();
  if (!event) {
    *error = "the printer's driver DRVSHIM cannot be loaded from the printer-driver directory";
    return false;
  }
  spl::DOCEVENT_CREATEDCPRE pre;
  pre.pdm = &dm->dmPublic;
  DRIVERDEVMODE* handed = nullptr;
  const bool ok = event(printer, nullptr, spl::DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof handed, &handed) ==
                      spl::DOCUMENTEVENT_SUCCESS &&
                  handed;
  if (!ok) {
    *error = "the printer's driver made no device mode for the document";
    return false;
  }
  *dm = *handed;
  event(printer, nullptr, spl::DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
  return true;
}

// The playback driver, held while it is told how long an unanswered dialog
// waits before the job prints.
class ContinueTime {
 public:
  ContinueTime() = default;
  ~ContinueTime() {
    if (driver_) CSFreeLibrary(driver_);
  }
  ContinueTime(const ContinueTime&) = delete;
  ContinueTime& operator=(const ContinueTime&) = delete;
  bool Set(uint16_t seconds) {
    void* entry = nullptr;
    if (CSLoadLibrary(u"GFXDRV.DLL", &driver_) != 0) driver_ = nullptr;
    if (!driver_ || CSGetProcAddress(driver_, "GfxSetContinueSeconds", &entry) != 0 || !entry) return false;
    reinterpret_cast<void (*)(uint16_t)>(entry)(seconds);
    return true;
  }

 private:
  CSModule driver_ = nullptr;
};

}  // namespace

bool ReadPrinterDefaults(PrintJob& job, DocumentChoices* choices, std::string* error) {
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(job.printer.c_str(), &h, nullptr)) {
    *error = Spooler("there is no printer \"" + win::ToUtf8(job.printer) + "\" below the runtime root " +
                     win::RuntimeRoot().string() + " (add it with prnadmin add, set its defaults with prnadmin " +
                     "properties)");
    return false;
  }
  DRIVERDEVMODE dm{};
  const bool read = spl::DocumentPropertiesW(nullptr, h, job.printer.c_str(), nullptr, nullptr, 0) ==
                        static_cast<int32_t>(sizeof dm) &&
                    spl::DocumentPropertiesW(nullptr, h, job.printer.c_str(), &dm.dmPublic, nullptr,
                                             spl::DM_OUT_BUFFER) == 1;
  spl::ClosePrinter(h);
  if (!read) {
    *error = Spooler("the driver of the printer " + win::ToUtf8(job.printer) + " gives no device mode");
    return false;
  }
  job.quality = dm.QualityIndex;
  job.media = dm.MediaCode;
  choices->copies = static_cast<uint16_t>(std::max<int16_t>(dm.dmPublic.dmCopies, 1));
  choices->collate = dm.dmPublic.dmCollate == 1;
  choices->printer_defaults = true;
  return true;
}

bool SetUpDocumentPrinting(const PrintJob& job, std::string* error, const DocumentChoices& choices) {
  spl::HANDLE h = nullptr;
  spl::PRINTER_DEFAULTSW admin{nullptr, nullptr, spl::PRINTER_ALL_ACCESS};
  if (!spl::OpenPrinterW(job.printer.c_str(), &h, &admin)) {
    *error = Spooler("the printer " + win::ToUtf8(job.printer) + " cannot be opened");
    return false;
  }
  // The printer's user-mode driver was named by its installation event.
  const uint8_t keep[4] = {1, 0, 0, 0};
  const bool ok = spl::SetPrinterDataW(h, u"KeepPrintedJobs", spl::REG_DWORD, keep, 4) == 0;
  spl::ClosePrinter(h);
  int32_t status = 0;
  DriverSettings common(&status, u"Common");
  // Unattended, a summary is answered at once by its default button (Print)
  // and a preview by its automatic continue.
  const uint16_t shown = choices.summary ? 3 : choices.preview ? 2 : 1;
  if (!ok || status < 0 || common.StoreWord(u"Options", shown) != 0) {
    *error = "the printer's document settings cannot be written";
    return false;
  }
  return true;
}

bool PrintDocument(PrintJob& job, const std::string& caption, const DocumentChoices& choices, PrintedDocument* out,
                   std::string* error) {
  ReleaseContext(job);
  // The playback driver stays loaded while the job plays, so the time it is
  // given is the job's.
  ContinueTime wait;
  if (choices.continueSeconds && !wait.Set(choices.continueSeconds)) {
    *error = "the playback driver GFXDRV cannot be loaded from the printer-driver directory";
    return false;
  }
  auto driver = kgre::PrinterDriver::Load(u"KGRAPH");
  if (!driver) {
    *error = "the kernel module KGRAPH cannot be loaded from the printer-driver directory";
    return false;
  }
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(job.printer.c_str(), &h, nullptr)) {
    *error = Spooler("the printer " + win::ToUtf8(job.printer) + " cannot be opened");
    return false;
  }
  DRIVERDEVMODE dm{};
  if (!JobDeviceMode(h, job, choices, &dm, error) || !DeviceContextMode(h, &dm, error)) {
    spl::ClosePrinter(h);
    return false;
  }
  dm.UserModeText = 1;  // text travels as text, drawn by the playback driver
  spl::DOC_INFO_1W info{u"Brevant test page", nullptr, spl::kKernelStreamDatatype.data()};
  out->job_id = spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info));
  if (out->job_id == 0) {
    *error = Spooler("the document cannot be started");
    spl::ClosePrinter(h);
    return false;
  }
  bool played = false;
  uint32_t write_error = 0;
  {
    DocumentSink sink(h);
    kgre::PrinterDevice device(*driver, &sink);
    if (device.Enable(&dm)) {
      const kgre::GdiInfo& gdi = device.gdi();
      const DocumentPage page(gdi.horz_res, gdi.vert_res, gdi.log_pixels_x, caption);
      out->areas = page.areas();
      out->dpi = gdi.log_pixels_x;
      out->offset = gdi.physical_offset;
      kgre::Document doc = page.document();
      doc.job_id = out->job_id;
      played = device.Play(doc);
      device.Disable();
    }
    write_error = sink.failed();
  }
  // A document drawn only in part is taken back as an application's
  // AbortDoc does: nothing of it prints and its job file goes.
  if (!played) spl::SetJobW(h, out->job_id, 0, nullptr, spl::JOB_CONTROL_DELETE);
  const bool ended = spl::EndDocPrinter(h) != 0;
  const std::string end_error =
      ended ? ""
            : Spooler(std::string("the spooler could not print the document: ") + spl::JobEndText(spl::GetLastError())) +
                  DiskFullNote(spl::GetLastError());
  spl::ClosePrinter(h);
  if (!played || !ended) {
    const std::string spill = played ? std::string() : SpillFolderProblem();
    *error = played           ? end_error
             : !spill.empty() ? "KGRAPH could not draw the document: " + spill
                              : "KGRAPH could not draw the document" + DiskFullNote(write_error);
    return false;
  }
  if (!ReadAll(spl::JobSpoolFile(out->job_id), &out->job_file)) {
    *error = "the spooler kept no job file for job " + std::to_string(out->job_id);
    return false;
  }
  const fs::path printed = spl::SimulatedPrinterDir(job.port) / ("job-" + std::to_string(out->job_id) + ".prn");
  if (!ReadAll(printed, &out->stream) || out->stream.empty()) {
    *error = "the printer on the port received no document";
    return false;
  }
  // The caller has both now; a run of many documents leaves no trail.
  std::error_code ec;
  fs::remove(spl::JobSpoolFile(out->job_id), ec);
  fs::remove(printed, ec);
  return true;
}

}  // namespace demo
