// The whole road of a job, from the page's band bitmaps to the bytes on the
// printer's port: several jobs at once, on spooler-like threads, print the
// same bytes as each alone; a cancelled job says so; and the demo program
// ends bad input with a message.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/layer_painter.h"
#include "demo/page_source.h"
#include "demo/print_road.h"
#include "demo/recorded_page.h"
#include "engine/common/bitmap_obj.h"
#include "demo/test_page.h"
#include "engine/cancel_state.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/virtual_printer.h"
#include "platform/png/png_reader.h"
#include "platform/png/tests/png_samples.h"
#include "platform/testing/program_run.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/root.h"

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
  // Jobs on LPT ports start the status monitor; these tests are about the
  // pages, and a monitor would outlive the test's root.
  void SetUp() override {
    RootTest::SetUp();
    std::filesystem::remove(win::DriversDir() / "watcher");
  }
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

// Demos started together in one root share the demo printer: setting it up
// again never leaves a moment without it, in which another demo's job would
// find no printer of its model.
TEST_F(PrintRoad, SettingUpThePrinterAgainNeverLeavesTheRootWithoutIt) {
  // A printer and port of its own: no other test's job holds them.
  demo::PrintJob first;
  first.printer = u"Together";
  first.port = u"LPT8:";
  first.model = kJobs[0].model;
  std::string error;
  ASSERT_TRUE(demo::SetUpPrinter(first, &error)) << error;
  std::atomic<bool> done{false};
  std::thread again([&done, &first] {
    for (int i = 0; i < 10; ++i) {
      demo::PrintJob job;
      job.printer = first.printer;
      job.port = first.port;
      job.model = first.model;
      std::string why;
      demo::SetUpPrinter(job, &why);
    }
    done = true;
  });
  int missing = 0;
  while (!done) {
    spl::PrinterRecord found;
    if (spl::FindPrinter(first.printer, &found) != 0) ++missing;
  }
  again.join();
  EXPECT_EQ(missing, 0);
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

// The stamp is the run's: its printer takes it while the job lives, and the
// printer's later jobs print as they did before.
TEST_F(PrintRoad, TheTestHeaderStampsTheRunsJobOnly) {
  auto stored = [] {
    int32_t st = 0;
    PerPrinter who(&st, u"LPT6:", u"Stamped");
    DriverSettings settings(&st, who);
    return settings.RetrieveWord(u"TestHeader");
  };
  for (uint16_t before : {0, 1}) {
    SCOPED_TRACE(before);
    {
      demo::PrintJob setter;
      setter.printer = u"Stamped";
      setter.port = u"LPT6:";
      setter.model = u"CV Brevant B87 Printer";
      std::string error;
      ASSERT_TRUE(demo::SetUpPrinter(setter, &error)) << error;
      int32_t st = 0;
      PerPrinter who(&st, u"LPT6:", u"Stamped");
      DriverSettings settings(&st, who);
      ASSERT_EQ(settings.StoreWord(u"TestHeader", before), 0);
    }
    {
      demo::PrintJob job;
      job.printer = u"Stamped";
      job.port = u"LPT6:";
      job.model = u"CV Brevant B87 Printer";
      job.testHeader = 2;
      std::string error;
      ASSERT_TRUE(demo::SetUpPrinter(job, &error)) << error;
      EXPECT_EQ(job.context->printer->TestHeaderMode(), 2);
      EXPECT_EQ(stored(), 2);
    }
    EXPECT_EQ(stored(), before) << "the printer's setting is back";
  }
}

TEST_F(PrintRoad, ACancelledJobSaysSo) {
  demo::PrintJob job;
  job.model = u"CV Brevant B87 Printer";
  std::string error;
  ASSERT_TRUE(demo::SetUpPrinter(job, &error)) << error;
  const demo::PageRaster page = demo::MakeTestPage(job.width, job.height, "cancelled");
  // A job clears its cancel state when it opens, so the user cancels once
  // the page is under way: while it is recorded.
  struct CancelledWhileRecorded : demo::RasterSource {
    CancelledWhileRecorded(const demo::PageRaster& p, const demo::PrintJob& j) : RasterSource(p), job(j) {}
    bool Record(demo::LayerPainter& colour, demo::LayerPainter& black, uint32_t w, uint32_t h) override {
      EXPECT_EQ(TlxSetCancelState(job.model.c_str(), job.port.c_str(), 1, kCancelled), 0);
      return RasterSource::Record(colour, black, w, h);
    }
    const demo::PrintJob& job;
  } source(page, job);
  std::vector<uint8_t> stream;
  EXPECT_FALSE(demo::PrintPage(job, source, &stream, &error));
  EXPECT_NE(error.find("the job was cancelled"), std::string::npos) << error;
}

// A job that meets a full disk (here a file-size limit) says so, and
// leaves no file of its own behind.
TEST_F(PrintRoad, AFullDiskIsNamed) {
  const fs::path demo = testing_support::BuildDriversDir() / "demo";
  const std::string out = (root() / "out").string();
  const ProgramRun run =
      RunProgram("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 1000; exec " + demo.string() + " " + out + " --mode draft"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("the disk is full"), std::string::npos) << run.err;
  for (const auto& e : fs::recursive_directory_iterator(win::SpoolDir())) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name.substr(0, 3), "~cv") << e.path();
    EXPECT_NE(name.substr(0, 4), "~CVK") << e.path();
  }
}

// A job whose spool file meets a full disk (a file-size limit here, in a
// process of its own) is given up by the engine as cancelled; the spooler
// knows the disk was the cause, and the job says so.
TEST_F(PrintRoad, AJobWhoseSpoolFileMeetsAFullDiskNamesTheDisk) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  demo::PrintJob job;
  job.printer = u"Full";
  job.port = u"LPT2:";
  job.model = u"CV Brevant B87 Printer";
  std::string error;
  ASSERT_TRUE(demo::SetUpPrinter(job, &error)) << error;
  // Two rectangles over the page: a few bytes to record, a long stream.
  const demo::PageRaster page = demo::MakeTestPage(job.width, kRows, "full disk");
  struct Rectangles : demo::RasterSource {
    using RasterSource::RasterSource;
    bool Record(demo::LayerPainter& colour, demo::LayerPainter&, uint32_t w, uint32_t h) override {
      return colour.Rect(0, 0, w, h / 2, 0x2080C0) && colour.Rect(0, h / 2, w, h, 0xC08020);
    }
  };
  const auto print = [&] {
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    const rlimit small{64 << 10, was.rlim_max};  // a part of the page's printer stream
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    Rectangles source(page);
    std::vector<uint8_t> stream;
    const bool printed = demo::PrintPage(job, source, &stream, &error);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::fprintf(stderr, "%s\n", error.c_str());
    TearDown();
    std::_Exit(printed ? 0 : 1);
  };
  EXPECT_EXIT(print(), ::testing::ExitedWithCode(1), "printing the page failed: the disk is full");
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
      {{out, "--model", ""}, 2, "no printer model \"\""},
      {{out, "--media", ""}, 2, "is not a media word"},
      {{out, "--mode", "poster"}, 2, "--mode"},
      {{out, "--frobnicate"}, 2, "--frobnicate"},
      {{out, "--summary"}, 2, "--summary requires --document"},
      {{out, "--document", "--summary", "--preview"}, 2, "excludes"},
      {{out, "--document", "--continue-after", "5"}, 2, "--continue-after requires --preview"},
      {{out, "--document", "--preview", "--continue-after", "0"}, 2, "--continue-after"},
      {{out, "--printer-defaults", "--mode", "best"}, 2, "excludes"},
      {{out, "--printer-defaults"}, 1, "there is no printer \"CV Brevant B87 Printer\""},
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

// The job summary shows at the document's start and is answered by its
// default button; the print preview shows before the document prints and
// continues on its own (after the second it is given). Each leaves its
// dialog's picture beside the printed document.
TEST_F(PrintRoad, TheDemosSummaryAndPreviewArePicturedAndTheDocumentPrints) {
  const fs::path demo = testing_support::BuildDriversDir() / "demo";
  // One after the other, each on a printer of its own: which dialog shows
  // is the driver's common setting of the root, which the second demo sets
  // again before the first one's job reads it when they run at once.
  const std::pair<std::vector<std::string>, std::string> dialogs[] = {
      {{"--summary"}, "job-summary"}, {{"--preview", "--continue-after", "1"}, "preview"}};
  const std::string models[] = {"1", "3"};
  std::vector<ProgramRun> runs(std::size(dialogs));
  for (size_t i = 0; i < runs.size(); ++i) {
    std::vector<std::string> args = {(root() / dialogs[i].second).string(), "--model", models[i], "--mode", "draft",
                                     "--document"};
    args.insert(args.end(), dialogs[i].first.begin(), dialogs[i].first.end());
    runs[i] = RunProgram(demo, args, 2048, 300000);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& [options, name] = dialogs[i];
    SCOPED_TRACE(name);
    const fs::path out = root() / name;
    ASSERT_EQ(runs[i].exit_code, 0) << runs[i].err;
    pngio::PngReader picture;
    ASSERT_TRUE(picture.Open(out / (name + "-1.png"), pngio::PngReader::Format::kRgb)) << picture.error();
    EXPECT_GT(picture.width(), 200u);
    EXPECT_GT(picture.height(), 100u);
    EXPECT_FALSE(fs::exists(out / (name + "-2.png"))) << "one dialog";
    EXPECT_GT(fs::file_size(out / "document-stream.prn"), 1000u) << "the job prints after the dialog";
  }
}

// A model is named by its number, its short name or its full name, in any
// case: the model's own media check answers for the model named.
TEST_F(PrintRoad, TheDemoKnowsTheModelsByTheirShortNames) {
  const fs::path demo = testing_support::BuildDriversDir() / "demo";
  const std::pair<std::string, std::string> names[] = {
      {"B87", "CV Brevant B87 Printer"}, {"c10", "CV Brevant C10 Printer"},   {"C11", "CV Brevant C11 Printer"},
      {"vx40", "QRT VX40 Printer"},      {"C12", "CV Brevant C12 Printer"},   {"PELLAM", "CV Pellam Printer"},
      {"4", "QRT VX40 Printer"},         {"cv pellam printer", "CV Pellam Printer"},
  };
  for (const auto& [name, model] : names) {
    const ProgramRun run = RunProgram(demo, {(root() / "out").string(), "--model", name, "--media", "0x7777"}, 2048);
    SCOPED_TRACE(name + "\n" + run.err);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("--media 0x7777 is no media of the " + model + " "), std::string::npos);
  }
}

// A media that prints another mode than the one asked: the demo's line
// and the page say the mode that printed, and what was asked.
TEST_F(PrintRoad, TheDemoSaysWhenTheMediaChoseTheMode) {
  const fs::path demo = testing_support::BuildDriversDir() / "demo";
  const ProgramRun run = RunProgram(demo, {(root() / "film").string(), "--mode", "draft", "--media", "0x1002"}, 2048,
                                    300000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("CV Brevant B87 Printer, best (draft was asked; the media prints best instead), media 0x1002"),
            std::string::npos)
      << run.out;
}

// Demo processes of several models at once on one runtime root each take
// back their own job from the printer, as they print alone.
TEST_F(PrintRoad, DemosAtOnceOnOneRootPrintWhatEachPrintsAlone) {
  const fs::path demo = testing_support::BuildDriversDir() / "demo";
  const std::vector<std::string> models = {"1", "3", "4", "6"};
  auto run = [&](const std::string& model, const std::string& folder) {
    return RunProgram(demo, {(root() / folder).string(), "--model", model, "--mode", "draft"}, 2048, 300000);
  };
  auto stream = [&](const std::string& folder) {
    std::ifstream in(root() / folder / "printer-stream.prn", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const std::string& m : models) {
    const ProgramRun alone = run(m, "alone-" + m);
    ASSERT_EQ(alone.exit_code, 0) << alone.err;
  }
  std::vector<ProgramRun> together(models.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < models.size(); ++i)
    threads.emplace_back([&, i] { together[i] = run(models[i], "together-" + models[i]); });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE("model " + models[i]);
    EXPECT_EQ(together[i].exit_code, 0) << together[i].err;
    const std::string bytes = stream("together-" + models[i]);
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes == stream("alone-" + models[i])) << "another job's stream";
  }
}

}  // namespace

// The page recorded into render lists plays back, band by band, as the
// page raster itself: RGB byte planes equal to the raster (pure black as
// 1, 1, 1), and the same bands through the external renderer RASTX.
class RecordedBands : public testing_support::RootTest {
 protected:
  // Plays every colour band of the job's recorded page; false on a failure.
  bool Play(demo::PrintJob& job, demo::PageSource& source, std::vector<uint8_t>* rgb, std::vector<uint8_t>* black,
            std::string* error) {
    demo::RecordedPage recorded(job.context.get());
    if (!demo::RecordPage(job, source, 8, recorded, error)) return false;
    const uint32_t w = job.width, bw = 2 * w;
    int32_t st1 = 0, st2 = 0;
    BITMAP_OBJ colour(job.context.get(), static_cast<uint16_t>(w), demo::kBandRows, 3, 8, 0, &st1, 0xFF, 1);
    BITMAP_OBJ ink(job.context.get(), static_cast<uint16_t>(bw), 2 * demo::kBandRows, 1, 1, 0, &st2, 0xFF, 1);
    if (st1 < 0 || st2 < 0) return false;
    const size_t colour_row = size_t{colour.header->widthBytes} * 3, ink_row = ink.header->widthBytes;
    for (uint16_t b = 0; b < recorded.bands(); ++b) {
      if (!recorded.Render(b, &colour, &ink, error)) return false;
      const uint32_t rows = std::min<uint32_t>(demo::kBandRows, job.height - b * demo::kBandRows);
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t p = 0; p < 3; ++p) {
          const uint8_t* row = colour.header->bits + r * colour_row + p * colour.header->widthBytes;
          rgb->insert(rgb->end(), row, row + w);
        }
      for (uint32_t r = 0; r < 2 * rows; ++r)
        black->insert(black->end(), ink.header->bits + r * ink_row, ink.header->bits + r * ink_row + bw / 8);
    }
    return true;
  }
};

TEST_F(RecordedBands, PlayBackAsThePageRasterAndThroughRastx) {
  demo::PrintJob job;
  job.printer = u"Bands";  // a port of its own: no other test's job holds it
  job.port = u"LPT8:";
  job.model = u"CV Brevant B87 Printer";
  std::string error;
  ASSERT_TRUE(demo::SetUpPrinter(job, &error)) << error;
  ASSERT_EQ(job.page.blackXRes, 2 * job.page.colourXRes);
  job.width = 400;  // a strip of the page: every kind of element, kept small
  job.height = 330;
  const demo::PageRaster page = demo::MakeTestPage(job.width, job.height, "bands");
  demo::RasterSource source(page);
  std::vector<uint8_t> rgb, black;
  ASSERT_TRUE(Play(job, source, &rgb, &black, &error)) << error;
  const uint32_t w = job.width;
  size_t pure_black = 0;
  for (uint32_t y = 0; y < job.height; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* want = &page.rgb[(size_t{y} * w + x) * 3];
      const bool is_black = want[0] == 0 && want[1] == 0 && want[2] == 0;
      pure_black += is_black;
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(rgb[(size_t{y} * 3 + p) * w + x], is_black ? 1 : want[p]) << x << "," << y << " plane " << p;
    }
  EXPECT_GT(pure_black, 0u);
  // Black text comes back as it was drawn; strokes are thinner lines.
  const uint32_t bw = 2 * w;
  size_t text_ink = 0;
  for (const demo::PageElement& e : page.elements) {
    if (e.kind != demo::PageElement::kBlackText) continue;
    for (uint32_t y = e.y0; y < std::min(e.y1, 2 * job.height); ++y)
      for (uint32_t x = e.x0; x < std::min(e.x1, bw); ++x) {
        const bool ink = !(black[size_t{y} * bw / 8 + x / 8] & (0x80 >> (x % 8)));
        ASSERT_EQ(ink, page.Black(x, y)) << x << "," << y;
        text_ink += ink;
      }
  }
  EXPECT_GT(text_ink, 0u);
  // The caption comes from the font engine: ink inside its em box, starting
  // at its left edge.
  size_t caption_ink = 0;
  uint32_t caption_left = bw;
  for (const demo::PageElement& e : page.elements) {
    if (e.kind != demo::PageElement::kCaption) continue;
    for (uint32_t y = 0; y < 2 * job.height; ++y)
      for (uint32_t x = 0; x < bw; ++x) {
        const bool ink = !(black[size_t{y} * bw / 8 + x / 8] & (0x80 >> (x % 8)));
        if (!ink || page.Black(x, y)) continue;
        const bool inside = y >= e.y0 && y < e.y1 + (e.y1 - e.y0) / 4 && x >= e.x0 && x < e.x1;
        ASSERT_TRUE(inside) << "ink outside the page's elements at " << x << "," << y;
        ++caption_ink;
        caption_left = std::min(caption_left, x);
      }
    EXPECT_NEAR(caption_left, e.x0, 3);
  }
  EXPECT_GT(caption_ink, 20u);

  // The same page through RASTX: the same bytes.
  job.rastx = true;
  std::vector<uint8_t> rgb2, black2;
  ASSERT_TRUE(Play(job, source, &rgb2, &black2, &error)) << error;
  ASSERT_EQ(rgb2.size(), rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(rgb2[i], rgb[i]) << "row " << i / (3 * w) << " plane " << i / w % 3 << " column " << i % w;
  EXPECT_TRUE(black2 == black);
}
