#include "demo/print_road.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "demo/disk_full.h"
#include "demo/layer_painter.h"
#include "demo/recorded_page.h"
#include "engine/cancel_state.h"
#include "engine/engine_status.h"
#include "engine/common/bitmap_obj.h"
#include "engine/common/devmode.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/virtual_printer.h"
#include "engine/vp_api.h"
#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace demo {

namespace {

constexpr uint16_t kLetter = 1;
constexpr uint16_t kBlackAndColourPens = 22;

// A failed step in words: a cancelled job is said to be cancelled.
std::string Status(const char* what, int32_t status) {
  if (status == kEngCancelled) return std::string(what) + ": the job was cancelled";
  return std::string(what) + " failed (status " + std::to_string(status) + ")" + DiskFullNote();
}

// The newest job that the printer on the port has been sent.
bool NewestJob(const std::u16string& port, std::vector<uint8_t>* bytes) {
  fs::path newest;
  unsigned long best = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(spl::SimulatedPrinterDir(port), ec)) {
    const std::string stem = e.path().stem().string();
    if (e.path().extension() != ".prn" || stem.rfind("job-", 0) != 0) continue;
    const unsigned long id = std::strtoul(stem.c_str() + 4, nullptr, 10);
    if (newest.empty() || id > best) newest = e.path(), best = id;
  }
  if (newest.empty()) return false;
  auto data = win::ReadFile(newest);
  if (!data) return false;
  bytes->assign(data->begin(), data->end());
  return true;
}

// The print mode's colour bitmap formats that the drawing layer makes.
constexpr uint16_t kColourOneBitPlanes = 1;  // red, green, blue bits, 1 white
constexpr uint16_t kColourByteKPlanes = 64;  // red, green, blue bytes

}  // namespace

PrintJob::PrintJob() = default;

PrintJob::~PrintJob() { ReleaseContext(*this); }

void ReleaseContext(PrintJob& job) {
  if (job.context && job.context->sizeMark == kDCStoredSize) DCDestroy(job.context.get(), kDCRelease);
  job.context.reset();
}

bool SetUpPrinter(PrintJob& job, std::string* error) {
  std::vector<uint8_t> model;
  for (char16_t ch : job.model + u'\0') model.push_back(static_cast<uint8_t>(ch)), model.push_back(uint8_t(ch >> 8));
  spl::PrinterRecord record{job.printer, job.port, u"Brevant", {}, {{u"Printer Model Name", spl::REG_SZ, model}}};
  // A printer that is there already is changed in one step: removing it
  // first would leave a moment without it, in which a job that another
  // demo started in the same root finds no printer of its model.
  uint32_t e = spl::AddPrinter(record);
  if (e == spl::ERROR_PRINTER_ALREADY_EXISTS) e = spl::UpdatePrinter(job.printer, [&record](spl::PrinterRecord& r) {
    r = record;
    return uint32_t{0};
  });
  if (e != 0) {
    *error = "the spooler cannot add the printer " + win::ToUtf8(job.printer) + " below the runtime root " +
             win::RuntimeRoot().string() + " (error " + std::to_string(e) + ")";
    return false;
  }

  // The virtual printer reads its test-header setting when it is made.
  int32_t st = 0;
  PerPrinter who(&st, job.port.c_str(), job.printer.c_str());
  DriverSettings settings(&st, who);
  if (st < 0 || settings.StoreWord(u"TestHeader", job.testHeader) != 0) {
    *error = "the printer's settings cannot be written below the runtime root " + win::RuntimeRoot().string();
    return false;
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
    *error = Status("printing the page", status);
    VPAbortJob(vp, dc, 1, kBackEnd);
    return false;
  }
  status = VPCloseJob(vp, dc, handle);
  if (status < 0) {
    *error = Status("closing the job (VPCloseJob)", status);
    return false;
  }
  if (!NewestJob(job.port, stream)) {
    *error = "the printer on the port received no job" + DiskFullNote();
    return false;
  }
  return true;
}

bool PrintedPicture(const std::vector<uint8_t>& stream, const PrintJob& job, const std::string& png_path,
                    std::string* error) {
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
  if (!printer::WritePagePng(run.pages.front(), png_path, look, &why)) {
    *error = "cannot write " + png_path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace demo
