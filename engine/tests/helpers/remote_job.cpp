// Prints one job of the printer "Desk" on LPT1: in its own process, the way
// a spooler's job runs beside a status monitor in another process.
//
//   prncore_remote_job held     one page of four bands; after each band it
//                               writes <root>/remote-job/band-N and waits
//                               for the test's go-N
//   prncore_remote_job prompt   two pages on one-sheet media: the second
//                               waits for the monitor's answer
//   prncore_remote_job silent   the same on a manual clock, where nobody
//                               answers
//
// The job's status is written to <root>/remote-job/result; the exit code is
// 0 when the job could be set up.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "comsvc/cs_string.h"
#include "engine/cancel_state.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "engine/vp.h"
#include "engine/vp_api.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBandRows = 16;
constexpr uint16_t kMediaOneSheet = 0x0100;

fs::path Dir() { return fs::path(std::getenv("BREVANT_ROOT")) / "remote-job"; }

void Mark(const std::string& name) { std::ofstream(Dir() / name) << "1\n"; }

// The test's go for band n, in real time: a test that is gone ends the wait.
bool AwaitGo(int n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(Dir() / ("go-" + std::to_string(n)))) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int32_t PrintPage(DeviceContext* c, PUBLICPAGEDATA* pd, uint16_t number, int bands, bool held) {
  VirtualPrinter* vp = c->printer;
  const uint16_t cx = pd->colourXRes, cy = pd->colourYRes, bx = pd->blackXRes, by = pd->blackYRes;
  const uint32_t sx = cx ? bx / cx : 2, sy = cy ? by / cy : 2;
  const PAPERFORMAT& sheet = pd->colourSheet;
  const uint16_t width = static_cast<uint16_t>(sheet.width - sheet.left - sheet.right);
  const uint16_t format = static_cast<uint16_t>(pd->printMode.bytes[14] | pd->printMode.bytes[15] << 8);
  int32_t cs = 0, ks = 0;
  BITMAP_OBJ colour(c, width, kBandRows, 3, format == 1 ? 1 : 8, 0, &cs, 0xFF, 1);
  BITMAP_OBJ black(c, static_cast<uint16_t>(width * sx), static_cast<uint16_t>(kBandRows * sy), 1, 1, 0, &ks, 0xFF, 1);
  if (cs < 0 || ks < 0) return cs < 0 ? cs : ks;
  for (uint32_t y = 0; y < kBandRows * sy; ++y)
    std::memset(black.header->bits + size_t(y) * black.header->widthBytes + 4, 0x00, 16);
  int32_t st = VPStartPage(vp, c, pd, number, 1, cy, pd->xRes, pd->yRes);
  if (st >= 0) st = VPTopOfPage(vp, c, pd);
  if (st >= 0) st = VPSetGraphicsMode(vp, c, pd, &colour, cx, cy, &black, bx, by);
  for (int band = 1; st >= 0 && band <= bands; ++band) {
    const uint32_t top = (band - 1) * kBandRows;
    uint16_t next = 0, next2 = 0;
    colour.SetRow(0), black.SetRow(0);
    st = VPReceiveBitmaps(vp, c, pd, 0, static_cast<uint16_t>(top), &colour, cx, cy, nullptr, 0,
                          static_cast<uint16_t>(top * sy), &black, bx, by, &next, &next2);
    if (st >= 0) st = TlxYield(c, 0, 0);
    if (st >= 0 && held) {
      Mark("band-" + std::to_string(band));
      if (!AwaitGo(band)) return -905;
    }
  }
  int32_t kept = 0, kept2 = 0;
  if (st >= 0) st = VPEndPage(vp, c, &kept, &kept2);
  return st;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::getenv("BREVANT_ROOT")) return 2;
  const std::string mode = argv[1];
  const bool held = mode == "held";
  std::unique_ptr<win::ManualClock> clock;
  if (mode == "silent") clock = std::make_unique<win::ManualClock>();
  fs::create_directories(Dir());

  DeviceContext c;
  PUBLICPAGEDATA page{};
  DCSETUP s{};
  s.quality = 2;
  s.orientation = 1;
  s.media = 0x0C00;
  s.colourSelector = 22;
  s.paperSize1 = s.paperSize2 = 1;
  s.layoutMode = 1;
  s.duplexMode = 1;
  s.copyCount = 1;
  s.xRes = s.yRes = 300;
  if (DCCreate(kDCNew | kDCClear, kDCSkipSettings, &c, u"Desk", u"LPT1:", nullptr, &s, &page, 1, 0) != 0 ||
      !c.printer)
    return 3;
  c.driverMode = kBackEnd;
  c.pageData = &page;
  CSiStrncpy(c.documentName, u"Remote report", 64);
  if (!held) page.media |= kMediaOneSheet;

  VPSetVPBusy(u"LPT1:", c.modelName);
  uint32_t handle = 0;
  int32_t st = VPOpenJob(c.printer, &c, &handle);
  for (uint16_t p = 1; st >= 0 && p <= (held ? 1 : 2); ++p) st = PrintPage(&c, &page, p, held ? 4 : 1, held);
  if (handle != 0) {
    if (st >= 0) st = VPCloseJob(c.printer, &c, handle);
    else VPAbortJob(c.printer, &c, kCancelled, kBackEnd);
  }
  VPSetVPNotBusy(u"LPT1:", c.modelName);
  DCDestroy(&c, kDCRelease);
  std::ofstream(Dir() / "result") << st << "\n";
  return 0;
}
