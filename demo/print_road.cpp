#include "demo/print_road.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "demo/rastx_copy.h"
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
// Colour rows per band; the drawing layer bands its pages in the same way.
constexpr uint32_t kBandRows = 64;

// A failed step in words: a cancelled job is said to be cancelled.
std::string Status(const char* what, int32_t status) {
  if (status == kEngCancelled) return std::string(what) + ": the job was cancelled";
  return std::string(what) + " failed (status " + std::to_string(status) + ")";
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

// An 8 x 8 ordered-dither threshold, for the one-bit colour bands of draft
// modes (the drawing layer dithers those itself).
uint8_t Bayer(uint32_t x, uint32_t y) {
  static constexpr uint8_t kMatrix[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  return static_cast<uint8_t>(kMatrix[y % 8][x % 8] * 4 + 2);
}

// Fills the colour band (red, green and blue planes of bytes, or of bits
// with 1 white) and the black band (one bit, 1 white) from the page, from
// colour row `top`; false when the page's rows cannot be had.
bool FillBands(PageSource& page, uint32_t top, BITMAP_OBJ& colour, BITMAP_OBJ& black, uint32_t black_scale_x,
               uint32_t black_scale_y, std::vector<uint8_t>& line) {
  const DEVBITMAP& c = *colour.header;
  line.resize(size_t{c.width} * 3);
  for (uint32_t r = 0; r < c.height; ++r) {
    const uint32_t y = top + r;
    if (!page.ColourRow(y, line.data())) return false;
    for (uint32_t p = 0; p < 3; ++p) {
      uint8_t* row = c.bits + (size_t{r} * c.planes + p) * c.widthBytes;
      const uint8_t* in = line.data() + p;
      if (c.bitsPixel == 8) {
        for (uint32_t x = 0; x < c.width; ++x) row[x] = in[size_t{x} * 3];
        continue;
      }
      std::fill(row, row + c.widthBytes, 0);
      for (uint32_t x = 0; x < c.width; ++x)
        if (in[size_t{x} * 3] >= Bayer(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  const DEVBITMAP& k = *black.header;
  const uint32_t black_top = top * black_scale_y;
  // The page's black layer is at twice the colour resolution: the layer's
  // column under each black column, past its end for none.
  const uint32_t layer_width = 2 * c.width;
  std::vector<uint32_t> column(k.width);
  for (uint32_t x = 0; x < k.width; ++x) column[x] = std::min(x * 2 / black_scale_x, layer_width);
  for (uint32_t r = 0; r < k.height; ++r) {
    uint8_t* row = k.bits + size_t{r} * k.planes * k.widthBytes;
    std::fill(row, row + k.widthBytes, 0xFF);
    const uint8_t* layer = page.BlackRow((black_top + r) * 2 / black_scale_y);
    if (layer == nullptr) continue;
    for (uint32_t x = 0; x < k.width; ++x)
      if (column[x] < layer_width && layer[column[x]]) row[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  colour.SetRow(0);
  black.SetRow(0);
  return true;
}

}  // namespace

PrintJob::PrintJob() = default;

PrintJob::~PrintJob() {
  if (context && context->sizeMark == kDCStoredSize) DCDestroy(context.get(), kDCRelease);
}

bool SetUpPrinter(PrintJob& job, std::string* error) {
  std::vector<uint8_t> model;
  for (char16_t ch : job.model + u'\0') model.push_back(static_cast<uint8_t>(ch)), model.push_back(uint8_t(ch >> 8));
  spl::PrinterRecord record{job.printer, job.port, u"Brevant", {}, {{u"Printer Model Name", spl::REG_SZ, model}}};
  spl::RemovePrinter(job.printer);
  if (const uint32_t e = spl::AddPrinter(record); e != 0) {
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
  // With the renderer, the page is drawn into a band of its own that the
  // renderer copies into the colour band.
  RastxCopy rastx;
  std::unique_ptr<BITMAP_OBJ> drawn;
  if (job.rastx && bits == 8) {
    if (!rastx.Load(error)) {
      VPAbortJob(vp, dc, 1, kBackEnd);
      return false;
    }
    int32_t st = 0;
    drawn = std::make_unique<BITMAP_OBJ>(dc, static_cast<uint16_t>(job.width), kBandRows, 3, 8, 0, &st, 0xFF, 1);
    if (st < 0) colour_status = st;
  }
  BITMAP_OBJ black(dc, static_cast<uint16_t>(job.width * sx), static_cast<uint16_t>(kBandRows * sy), 1, 1, 0,
                   &black_status, 0xFF, 1);
  status = colour_status < 0 ? colour_status : black_status;
  if (status >= 0) status = VPStartPage(vp, dc, pd, 1, 1, cy, pd->xRes, pd->yRes);
  if (status >= 0) status = VPTopOfPage(vp, dc, pd);
  if (status >= 0) status = VPSetGraphicsMode(vp, dc, pd, &colour, cx, cy, &black, bx, by);
  std::vector<uint8_t> line;
  for (uint32_t top = 0; status >= 0 && top < job.height; top += kBandRows) {
    if (!FillBands(page, top, drawn ? *drawn : colour, black, sx, sy, line)) {
      *error = "the page's rows: " + page.error();
      VPAbortJob(vp, dc, 1, kBackEnd);
      return false;
    }
    if (drawn && !rastx.Copy(dc, *drawn, colour, error)) {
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
    *error = "the printer on the port received no job";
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
