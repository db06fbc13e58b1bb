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
//   prncore_remote_job pages    three dense pages of plain paper, each many
//                               writes to the port long, as fast as the
//                               printer takes them
//
// The job is a spooler job of "Desk" named after its document, into which the
// engine writes as the driver's playback does; it is ended with
// EndDocPrinter, so a job cancelled in the spooler goes without reaching the
// port. The job's status is written to <root>/remote-job/result; the exit
// code is 0 when the job could be set up.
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

#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "engine/playback_state.h"
#include "engine/tests/draft_job.h"
#include "engine/vp.h"
#include "engine/vp_api.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/clock.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kMediaOneSheet = 0x0100;
// Bands of a page of the "pages" job, dense: more bytes than a few writes
// to the port.
constexpr int kDensePageBands = 8;

fs::path Dir() { return fs::path(std::getenv("BREVANT_ROOT")) / "remote-job"; }

void Mark(const std::string& name) { std::ofstream(Dir() / name) << "1\n"; }

// The test's go for band n, in real time: a test that is gone ends the wait.
bool AwaitGo(int n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(Dir() / ("go-" + std::to_string(n)))) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::getenv("BREVANT_ROOT")) return 2;
  const std::string mode = argv[1];
  const bool held = mode == "held";
  const bool plain = held || mode == "pages";
  const uint16_t pages = mode == "pages" ? 3 : held ? 1 : 2;
  std::unique_ptr<win::ManualClock> clock;
  if (mode == "silent") clock = std::make_unique<win::ManualClock>();
  fs::create_directories(Dir());

  DeviceContext c;
  PUBLICPAGEDATA page{};
  if (draftjob::MakeContext(&c, &page, u"Remote report") != 0) return 3;
  if (!plain) page.media |= kMediaOneSheet;
  PlaybackStateHead spooled{};
  if (!spl::OpenPrinterW(u"Desk", &spooled.printer, nullptr)) return 4;
  spl::DOC_INFO_1W document{u"Remote report", nullptr, u"RAW"};
  spooled.jobId = spl::StartDocPrinterW(spooled.printer, 1, reinterpret_cast<const uint8_t*>(&document));
  if (spooled.jobId == 0) return 5;
  c.playbackState = &spooled;

  VPSetVPBusy(u"LPT1:", c.modelName);
  uint32_t handle = 0;
  int32_t st = VPOpenJob(c.printer, &c, &handle);
  // Held: after each band the test's go.
  auto hold = [](int band) -> int32_t {
    Mark("band-" + std::to_string(band));
    return AwaitGo(band) ? 0 : -905;
  };
  for (uint16_t p = 1; st >= 0 && p <= pages; ++p)
    st = draftjob::PrintPage(&c, &page, p, held ? 4 : pages == 3 ? kDensePageBands : 1,
                             held ? std::function<int32_t(int)>(hold) : nullptr, pages == 3);
  if (handle != 0) {
    if (st >= 0) st = VPCloseJob(c.printer, &c, handle);
    else VPAbortJob(c.printer, &c, kCancelled, kBackEnd);
  }
  VPSetVPNotBusy(u"LPT1:", c.modelName);
  c.playbackState = nullptr;
  DCDestroy(&c, kDCRelease);
  spl::EndDocPrinter(spooled.printer);
  spl::ClosePrinter(spooled.printer);
  std::ofstream(Dir() / "result") << st << "\n";
  return 0;
}
