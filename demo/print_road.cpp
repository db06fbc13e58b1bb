#include "demo/print_road.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "demo/disk_full.h"
#include "demo/layer_painter.h"
#include "demo/recorded_page.h"
#include "engine/cancel_state.h"
#include "engine/engine_status.h"
#include "engine/playback_state.h"
#include "engine/common/bitmap_obj.h"
#include "engine/common/devmode.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/virtual_printer.h"
#include "engine/vp_api.h"
#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_end_text.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_drivers.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "platform/win/write_problem.h"

namespace fs = std::filesystem;

namespace demo {

namespace {

constexpr uint16_t kLetter = 1;
constexpr uint16_t kBlackAndColourPens = 22;

// A failed step in words: a cancelled job is said to be cancelled.
// `cause` is the last error the failure left (the spooler's end of the job
// where it was asked).
std::string Status(const char* what, int32_t status, uint32_t cause = win::GetLastError()) {
  // A write that met a full disk cancels the job: the disk is the cause.
  if (const std::string full = DiskFullNote(cause); !full.empty()) return std::string(what) + " failed" + full;
  if (status == kEngCancelled) return std::string(what) + ": the job was cancelled";
  return std::string(what) + " failed (status " + std::to_string(status) + ")";
}

// The spooler's document of one raster job, started by the demo as an
// application's print processor would: the engine writes into it through
// the job context's playback-state head, and its id names the file the
// printer on the port keeps of it, whatever other jobs run beside it.
class SpoolerDocument {
 public:
  SpoolerDocument(const std::u16string& printer, DeviceContext* dc) : dc_(dc) {
    if (!spl::OpenPrinterW(printer.c_str(), &head_.printer, nullptr)) return;
    spl::DOC_INFO_1W info{u"Brevant test page", nullptr, u"RAW"};
    head_.jobId = spl::StartDocPrinterW(head_.printer, 1, reinterpret_cast<const uint8_t*>(&info));
    if (head_.jobId != 0) dc_->playbackState = &head_;
  }
  ~SpoolerDocument() {
    if (head_.jobId != 0 && !ended_) {
      spl::SetJobW(head_.printer, head_.jobId, 0, nullptr, spl::JOB_CONTROL_CANCEL);
      spl::EndDocPrinter(head_.printer);
    }
    if (head_.printer) spl::ClosePrinter(head_.printer);
    if (dc_->playbackState == &head_) dc_->playbackState = nullptr;
  }
  SpoolerDocument(const SpoolerDocument&) = delete;
  SpoolerDocument& operator=(const SpoolerDocument&) = delete;

  bool started() const { return head_.jobId != 0; }

  // Ends a job that failed: cancelled, so nothing of it is delivered. The
  // spooler's answer, which names what broke the job (a full disk), else
  // `seen`, the error the failure left before.
  uint32_t Abandon(uint32_t seen) {
    if (ended_ || head_.jobId == 0) return seen;
    ended_ = true;
    dc_->playbackState = nullptr;
    spl::SetJobW(head_.printer, head_.jobId, 0, nullptr, spl::JOB_CONTROL_CANCEL);
    const bool ok = spl::EndDocPrinter(head_.printer);
    const uint32_t ended = ok ? 0 : spl::GetLastError();
    return ended == spl::ERROR_DISK_FULL ? ended : seen;
  }

  // Ends the document, which hands it to the port, and takes back what the
  // printer on the port received of it.
  bool End(const std::u16string& port, std::vector<uint8_t>* bytes, std::string* error) {
    ended_ = true;
    dc_->playbackState = nullptr;
    if (!spl::EndDocPrinter(head_.printer)) {
      const uint32_t e = spl::GetLastError();
      *error = "the spooler could not hand the job to the port: " + std::string(spl::JobEndText(e)) +
               " (spooler error " + std::to_string(e) + ")" + DiskFullNote(e);
      return false;
    }
    const fs::path printed = spl::SimulatedPrinterDir(port) / ("job-" + std::to_string(head_.jobId) + ".prn");
    auto data = win::ReadFile(printed);
    if (!data || data->empty()) {
      *error = "the printer on the port received nothing of job " + std::to_string(head_.jobId) + DiskFullNote();
      return false;
    }
    bytes->assign(data->begin(), data->end());
    std::error_code ec;
    fs::remove(printed, ec);  // a run of many pages leaves no trail
    return true;
  }

 private:
  DeviceContext* dc_;
  PlaybackStateHead head_{};
  bool ended_ = false;
};

// The print mode's colour bitmap formats that the drawing layer makes.
constexpr uint16_t kColourOneBitPlanes = 1;  // red, green, blue bits, 1 white
constexpr uint16_t kColourByteKPlanes = 64;  // red, green, blue bytes

}  // namespace

PrintJob::PrintJob() = default;

namespace {

// Writes the printer's "TestHeader" setting; false when its settings cannot
// be opened or written.
bool StoreTestHeader(const PrintJob& job, uint16_t value) {
  int32_t st = 0;
  PerPrinter who(&st, job.port.c_str(), job.printer.c_str());
  DriverSettings settings(&st, who);
  return st >= 0 && settings.StoreWord(u"TestHeader", value) == 0;
}

}  // namespace

PrintJob::~PrintJob() {
  ReleaseContext(*this);
  // The stamp was for this run's jobs: the printer's later jobs print as
  // they did before it.
  if (testHeaderBefore) StoreTestHeader(*this, *testHeaderBefore);
}

void ReleaseContext(PrintJob& job) {
  if (job.context && job.context->sizeMark == kDCStoredSize) DCDestroy(job.context.get(), kDCRelease);
  job.context.reset();
}

bool SetUpPrinter(PrintJob& job, std::string* error) {
  // Installed as a user installs it: the model's driver entered with its
  // module, whose installation event writes the printer's data values. A
  // printer that is there already is set up again in place: another process
  // may be printing on it at this moment.
  spl::PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<char16_t*>(job.printer.c_str());
  info.pPortName = const_cast<char16_t*>(job.port.c_str());
  info.pDriverName = const_cast<char16_t*>(job.model.c_str());
  uint32_t e = spl::RegisterPrinterDriver(job.model, u"KGRAPH.DLL", u"DRVSHIM.DLL");
  if (e == 0) {
    if (spl::HANDLE added = spl::AddPrinterW(nullptr, 2, reinterpret_cast<const uint8_t*>(&info)))
      spl::ClosePrinter(added);
    else if ((e = spl::GetLastError()) == spl::ERROR_PRINTER_ALREADY_EXISTS)
      e = spl::UpdatePrinter(job.printer, [&](spl::PrinterRecord& stored) {
        stored.port = job.port;
        stored.driver = job.model;
        if (!job.keepDefaults) stored.devMode.clear();
        return uint32_t{0};
      });
  }
  if (e != 0) {
    const std::string place = win::RootWriteProblem();
    *error = "the spooler cannot add the printer " + win::ToUtf8(job.printer) + " below the runtime root " +
             win::RuntimeRoot().string() + " (error " + std::to_string(e) +
             (e == spl::ERROR_WRITE_FAULT ? ": the spooler's files there cannot be written" : "") + ")" +
             (place.empty() ? "" : ": " + place);
    return false;
  }

  // The virtual printer reads its test-header setting when it is made; the
  // run's value stands until the job is done with (~PrintJob).
  int32_t st = 0;
  PerPrinter who(&st, job.port.c_str(), job.printer.c_str());
  DriverSettings settings(&st, who);
  uint16_t before = 0;
  if (st < 0 || settings.RetrieveWord(u"TestHeader", &before) != 0) {
    *error = "the printer's settings cannot be read below the runtime root " + win::RuntimeRoot().string();
    return false;
  }
  if (before != job.testHeader && !job.testHeaderBefore) {
    if (settings.StoreWord(u"TestHeader", job.testHeader) != 0) {
      *error = "the printer's settings cannot be written below the runtime root " + win::RuntimeRoot().string();
      return false;
    }
    job.testHeaderBefore = before;
  }

  DCSETUP s{};
  s.quality = job.quality;
  s.orientation = 1;
  s.media = job.media;
  s.colourSelector = kBlackAndColourPens;
  s.paperSize1 = s.paperSize2 = kLetter;
  s.layoutMode = 1;
  s.duplexMode = 1;
  s.copyCount = 1;
  s.xRes = s.yRes = 300;
  // Halftoning and intensity as a job gets them from the printer's default
  // device mode: while it keeps the driver's choice (word 230 is 0), the
  // driver's 2 and 2, else the device mode's own.
  DRIVERDEVMODE dm{};
  FillDefaultDevMode(&dm, job.printer.c_str());
  s.halftoning = dm.Choice9080 == 0 ? 2 : dm.Choice10020;
  s.intensity = dm.Choice9080 == 0 ? 2 : dm.Level10024;
  job.context = std::make_unique<DeviceContext>();
  const int32_t status = DCCreate(kDCNew | kDCClear, kDCSkipSettings, job.context.get(), job.printer.c_str(),
                                  job.port.c_str(), nullptr, &s, &job.page, 1, 0);
  if (status < 0 || !job.context->printer) {
    *error = Status("the job context (DCCreate)", status);
    return false;
  }
  job.context->driverMode = kBackEnd;
  job.context->pageData = &job.page;
  const PAPERFORMAT& sheet = job.page.colourSheet;
  job.width = sheet.width - sheet.left - sheet.right;
  job.height = sheet.height - sheet.top - sheet.bottom;
  return true;
}

bool RecordPage(const PrintJob& job, PageSource& page, uint8_t colour_bits, RecordedPage& recorded,
                std::string* error) {
  const PUBLICPAGEDATA& pd = job.page;
  const uint32_t sx = pd.colourXRes ? pd.blackXRes / pd.colourXRes : 2;
  const uint32_t sy = pd.colourYRes ? pd.blackYRes / pd.colourYRes : 2;
  LayerShape colour, black;
  colour.width = static_cast<uint16_t>(job.width);
  colour.rows = static_cast<uint16_t>(job.height);
  colour.bandRows = kBandRows;
  colour.resolution = job.page.colourXRes;
  colour.renderType = colour_bits == 1 ? kRenderPlanes3 : job.rastx ? RLModuleRenderType(u"RASTX.DLL") : kRenderRGB24;
  black.width = static_cast<uint16_t>(job.width * sx);
  black.rows = static_cast<uint16_t>(job.height * sy);
  black.bandRows = static_cast<uint16_t>(kBandRows * sy);
  black.resolution = job.page.blackXRes;
  black.renderType = kRenderMono;
  if (!recorded.Open(colour, black, error)) return false;
  // The page's black raster is at twice the colour resolution.
  LayerPainter colour_calls(job.context.get(), recorded.colour());
  LayerPainter black_calls(job.context.get(), recorded.black(), sx, 2);
  black_calls.SetTextDevice(job.printer, job.page.blackXRes);
  if (!page.Record(colour_calls, black_calls, job.width, job.height)) {
    *error = "recording the page: " + page.error();
    return false;
  }
  return recorded.EndRecording(error);
}

bool PrintPage(PrintJob& job, PageSource& page, std::vector<uint8_t>* stream, std::string* error) {
  DeviceContext* dc = job.context.get();
  PUBLICPAGEDATA* pd = &job.page;
  VirtualPrinter* vp = dc->printer;
  const uint16_t cx = pd->colourXRes, cy = pd->colourYRes;
  const uint16_t bx = pd->blackXRes, by = pd->blackYRes;
  const uint32_t sx = cx ? bx / cx : 2, sy = cy ? by / cy : 2;

  SpoolerDocument document(job.printer, dc);
  if (!document.started()) {
    *error = "the spooler cannot start a job on the printer " + win::ToUtf8(job.printer) + " (spooler error " +
             std::to_string(spl::GetLastError()) + ")";
    return false;
  }
  uint32_t handle = 0;
  int32_t status = VPOpenJob(vp, dc, &handle);
  if (status < 0) {
    *error = Status("opening the job (VPOpenJob)", status);
    return false;
  }
  ++dc->pageCount;
  int32_t colour_status = 0, black_status = 0;
  const uint16_t format = static_cast<uint16_t>(pd->printMode.bytes[14] | (pd->printMode.bytes[15] << 8));
  if (format != kColourOneBitPlanes && format != kColourByteKPlanes) {
    *error = "the print mode's colour format " + std::to_string(format) + " is not drawn by the demo";
    VPAbortJob(vp, dc, 1, kBackEnd);
    return false;
  }
  const uint8_t bits = format == kColourOneBitPlanes ? 1 : 8;
  BITMAP_OBJ colour(dc, static_cast<uint16_t>(job.width), kBandRows, 3, bits, 0, &colour_status, 0xFF, 1);
  BITMAP_OBJ black(dc, static_cast<uint16_t>(job.width * sx), static_cast<uint16_t>(kBandRows * sy), 1, 1, 0,
                   &black_status, 0xFF, 1);
  status = colour_status < 0 ? colour_status : black_status;

  // The page is recorded into render lists, colour and black, and played
  // back a band at a time into the bitmaps the engine takes.
  RecordedPage recorded(dc);
  if (status >= 0 && !RecordPage(job, page, bits, recorded, error)) {
    VPAbortJob(vp, dc, 1, kBackEnd);
    return false;
  }
  if (status >= 0) status = VPStartPage(vp, dc, pd, 1, 1, cy, pd->xRes, pd->yRes);
  if (status >= 0) status = VPTopOfPage(vp, dc, pd);
  if (status >= 0) status = VPSetGraphicsMode(vp, dc, pd, &colour, cx, cy, &black, bx, by);
  for (uint32_t top = 0, band = 0; status >= 0 && top < job.height; top += kBandRows, ++band) {
    if (!recorded.Render(static_cast<uint16_t>(band), &colour, &black, error)) {
      VPAbortJob(vp, dc, 1, kBackEnd);
      return false;
    }
    uint16_t next = 0, next2 = 0;
    status = VPReceiveBitmaps(vp, dc, pd, 0, static_cast<uint16_t>(top), &colour, cx, cy, nullptr, 0,
                              static_cast<uint16_t>(top * sy), &black, bx, by, &next, &next2);
    if (status >= 0) status = TlxYield(dc, 0, 0);
  }
  if (status >= 0) {
    int32_t kept = 0, kept2 = 0;
    status = VPEndPage(vp, dc, &kept, &kept2);
  }
  if (status < 0) {
    const uint32_t seen = win::GetLastError();
    VPAbortJob(vp, dc, 1, kBackEnd);
    *error = Status("printing the page", status, document.Abandon(seen));
    return false;
  }
  status = VPCloseJob(vp, dc, handle);
  if (status < 0) {
    *error = Status("closing the job (VPCloseJob)", status, document.Abandon(win::GetLastError()));
    return false;
  }
  return document.End(job.port, stream, error);
}

bool PrintedPicture(const std::vector<uint8_t>& stream, const PrintJob& job, const std::string& png_path,
                    std::string* error, size_t* sheets) {
  const printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
  if (!run.ok()) {
    *error = "the printer stopped at byte " + std::to_string(run.error_offset) + ": " + run.error;
    return false;
  }
  if (run.pages.empty()) {
    *error = "the printer printed no page";
    return false;
  }
  // The picture shows the whole sheet, white where nothing printed.
  printer::PageLook look;
  const PAPERFORMAT& sheet = job.page.colourSheet;
  look.min_width = job.page.colourXRes ? sheet.width * 600 / job.page.colourXRes : 0;
  look.min_height = job.page.colourYRes ? sheet.height * 600 / job.page.colourYRes : 0;
  std::string why;
  const fs::path first = png_path;
  for (size_t n = 0; n < run.pages.size(); ++n) {
    const fs::path to = n == 0 ? first
                               : first.parent_path() / (first.stem().string() + "-" + std::to_string(n + 1) +
                                                        first.extension().string());
    if (!printer::WritePagePng(run.pages[n], to.string(), look, &why)) {
      *error = "cannot write " + to.string() + ": " + why;
      return false;
    }
  }
  if (sheets) *sheets = run.pages.size();
  return true;
}

}  // namespace demo
