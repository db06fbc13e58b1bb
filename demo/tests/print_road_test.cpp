// The whole road of a job, from the page's band bitmaps to the bytes on the
// printer's port: several jobs at once, on spooler-like threads, print the
// same bytes as each alone; a cancelled job says so; and the demo program
// ends bad input with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/page_source.h"
#include "demo/print_road.h"
#include "demo/test_page.h"
#include "engine/cancel_state.h"
#include "platform/png/tests/png_samples.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;

struct JobSpec {
  const char16_t* printer;
  const char16_t* port;
  const char16_t* model;
  uint16_t quality;  // 0 best, 1 normal, 2 draft
};

// Different models and modes, and one model twice on two ports.
constexpr JobSpec kJobs[] = {
    {u"Office", u"LPT1:", u"CV Brevant B87 Printer", 1},  {u"Studio", u"LPT2:", u"CV Brevant C10 Printer", 0},
    {u"Hall", u"LPT3:", u"QRT VX40 Printer", 2},          {u"Lab", u"LPT4:", u"CV Pellam Printer", 1},
    {u"Desk", u"COM1:", u"CV Brevant B87 Printer", 0},
};

// The top of the test page: enough bands for every sweep kind of a mode,
// small enough for a sanitized build.
constexpr uint32_t kRows = 160;

class PrintRoad : public testing_support::RootTest {
 protected:
  // Installs each printer and makes each job's context, one after another
  // as the spooler starts documents.
  void SetUpJobs(std::vector<std::unique_ptr<demo::PrintJob>>* jobs, std::vector<demo::PageRaster>* pages) {
    for (const JobSpec& spec : kJobs) {
      auto job = std::make_unique<demo::PrintJob>();
      job->printer = spec.printer;
      job->port = spec.port;
      job->model = spec.model;
      job->quality = spec.quality;
      std::string error;
      ASSERT_TRUE(demo::SetUpPrinter(*job, &error)) << error;
      job->height = std::min(job->height, kRows);
      pages->push_back(demo::MakeTestPage(job->width, job->height, "concurrent"));
      jobs->push_back(std::move(job));
    }
  }
};

TEST_F(PrintRoad, JobsAtOnceSendTheBytesTheySendAlone) {
  std::vector<std::unique_ptr<demo::PrintJob>> jobs;
  std::vector<demo::PageRaster> pages;
  SetUpJobs(&jobs, &pages);
  const size_t n = jobs.size();
  std::vector<std::vector<uint8_t>> alone(n);
  for (size_t i = 0; i < n; ++i) {
    demo::RasterSource source(pages[i]);
    std::string error;
    ASSERT_TRUE(demo::PrintPage(*jobs[i], source, &alone[i], &error)) << error;
    ASSERT_GT(alone[i].size(), 100u);
  }

  jobs.clear();
  pages.clear();
  SetUpJobs(&jobs, &pages);
  std::vector<std::vector<uint8_t>> together(n);
  std::vector<std::string> errors(n);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      demo::RasterSource source(pages[i]);
      if (!demo::PrintPage(*jobs[i], source, &together[i], &errors[i]) && errors[i].empty()) errors[i] = "failed";
    });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string(kJobs[i].port, kJobs[i].port + 4));
    EXPECT_EQ(errors[i], "");
    EXPECT_TRUE(together[i] == alone[i]) << together[i].size() << " bytes against " << alone[i].size();
  }
}

// The page halftones and inks as the printer's default device mode asks,
// not with the lightest intensity of an unset job.
TEST_F(PrintRoad, TheJobTakesTheDeviceModesHalftoning) {
  demo::PrintJob job;
  job.printer = u"Halftones";  // a port of its own: no other test's job holds it
  job.port = u"LPT7:";
  job.model = u"CV Brevant B87 Printer";
  std::string error;
  ASSERT_TRUE(demo::SetUpPrinter(job, &error)) << error;
  // The page data is packed: its fields are read by value.
  const uint32_t halftoning = job.page.halftoning;
  const uint16_t intensity = job.page.intensity;
  EXPECT_EQ(halftoning, 2u);
  EXPECT_EQ(intensity, 2u);
}

TEST_F(PrintRoad, ACancelledJobSaysSo) {
  demo::PrintJob job;
  job.model = u"CV Brevant B87 Printer";
  std::string error;
  ASSERT_TRUE(demo::SetUpPrinter(job, &error)) << error;
  const demo::PageRaster page = demo::MakeTestPage(job.width, job.height, "cancelled");
  // A job clears its cancel state when it opens, so the user cancels once
  // the page is under way: when its first row is asked for.
  struct CancelledOnFirstRow : demo::RasterSource {
    CancelledOnFirstRow(const demo::PageRaster& p, const demo::PrintJob& j) : RasterSource(p), job(j) {}
    bool ColourRow(uint32_t y, uint8_t* rgb) override {
      if (y == 0) {
        EXPECT_EQ(TlxSetCancelState(job.model.c_str(), job.port.c_str(), 1, kCancelled), 0);
      }
      return RasterSource::ColourRow(y, rgb);
    }
    const demo::PrintJob& job;
  } source(page, job);
  std::vector<uint8_t> stream;
  EXPECT_FALSE(demo::PrintPage(job, source, &stream, &error));
  EXPECT_NE(error.find("the job was cancelled"), std::string::npos) << error;
}

TEST_F(PrintRoad, TheDemoEndsBadInputWithAMessage) {
  const fs::path demo = testing_support::BuildDriversDir() / "demo";
  std::ofstream(root() / "claims.png", std::ios::binary) << png_samples::HeaderOnly(32767, 65535);
  std::ofstream(root() / "a-file") << "not a folder";
  fs::create_directories(root() / "folder.png");
  const std::string out = (root() / "out").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{out, "--input", (root() / "claims.png").string()}, 1, "claims 32767 x 65535 pixels but holds only 45 bytes"},
      {{out, "--input", (root() / "folder.png").string()}, 1, "folder.png: is a folder"},
      {{out, "--input", (root() / "none.png").string()}, 1, "none.png: No such file"},
      {{(root() / "a-file" / "out").string()}, 1, "is not a folder that can be made"},
      {{out, "--model", "9"}, 2, "no printer model \"9\""},
      {{out, "--mode", "poster"}, 2, "--mode"},
      {{out, "--frobnicate"}, 2, "--frobnicate"},
      {{}, 2, "OUTDIR"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(demo, c.args, 512);
    SCOPED_TRACE((c.args.empty() ? std::string() : c.args.back()) + "\n" + run.err);
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_NE(run.err.find(c.says), std::string::npos);
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos);
    EXPECT_FALSE(fs::exists(root() / "out" / "printer-stream.prn"));
  }
  const ProgramRun help = RunProgram(demo, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("CV Pellam Printer"), std::string::npos) << "the models are listed";
}

}  // namespace
