// A job printed as its bytes arrive.
#include "platform/printer/live_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "platform/printer/tests/held_pictures.h"
#include "platform/printer/tests/page_stream.h"

namespace {

using namespace stream_bytes;

Bytes Page() { return Cat({Move(1), Frame(0, kSweepData), Sweep(7), Frame(0, {}), Move(2), Move(5)}); }
Bytes StatusQuery() { return Command(392, 5, 1, 0, {0x10, 0, 0, 0}); }

void ExpectSamePages(const printer::PrintRun& a, const printer::PrintRun& b) {
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (size_t i = 0; i < a.pages.size(); ++i) {
    EXPECT_EQ(a.pages[i].sweeps, b.pages[i].sweeps);
    EXPECT_EQ(a.pages[i].ended, b.pages[i].ended);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.pages[i].planes[k].rows, b.pages[i].planes[k].rows);
  }
}

// The raw status values of a 393 status-block reply in a command frame.
uint32_t Value(const Bytes& framed, size_t at) {
  const size_t p = 4 + at;
  return uint32_t{framed[p]} << 24 | uint32_t{framed[p + 1]} << 16 | uint32_t{framed[p + 2]} << 8 | framed[p + 3];
}

class LivePrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("live-printer-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(LivePrinterTest, PagesComeOutAsFramesCompleteAndEqualTheWholeStreamsPrint) {
  const Bytes job = Cat({Page(), StatusQuery(), Page()});
  printer::LivePrinter printer({dir_, {}, {}, {}, {}, {}, {}});
  Bytes replies;
  // Pieces of every size up to 13 bytes, cutting frames anywhere.
  for (size_t at = 0, n = 1; at < job.size(); at += n, n = n % 13 + 1) {
    const size_t take = std::min(n, job.size() - at);
    const Bytes r = printer.Take({job.data() + at, take});
    replies.insert(replies.end(), r.begin(), r.end());
  }
  // The query after page 1 is answered in a 393 command frame: ready,
  // page 1 finished.
  ASSERT_EQ(replies.size(), 4u + 32u);
  EXPECT_EQ(Bytes(replies.begin(), replies.begin() + 4), (Bytes{'$', 1, 0, 32}));
  EXPECT_EQ(replies[4] << 8 | replies[5], 393);
  EXPECT_EQ(Value(replies, 16), 0x10000000u);
  EXPECT_EQ(Value(replies, 20), 0x00001000u);
  EXPECT_EQ(Value(replies, 24), 0x01010000u);
  EXPECT_EQ(Value(replies, 28), 0u);
  EXPECT_EQ(printer.finished_pages(), 2u);
  printer.EndJob();
  ExpectSamePages(printer.run(), printer::PrintStream(job.data(), job.size(), {}));
  EXPECT_TRUE(printer.run().ok()) << printer.run().error;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "job1-page1.png"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "job1-page2.png"));
  // A second job numbers its pages from 1 again.
  printer.StartJob();
  printer.Take(Page());
  printer.EndJob();
  EXPECT_EQ(printer.jobs_ended(), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "job2-page1.png"));
}

// While a page's picture is being written the printer takes the next
// page's bytes and answers queries, counting the page as finished; the
// job's end waits for its pictures, noted in page order before it.
TEST_F(LivePrinterTest, PicturesAreWrittenBesideThePrintingAndTheJobsEndWaitsForThem) {
  HeldPictures held;
  printer::LivePrinter::Options options;
  options.out = dir_;
  options.write_page = held.Writer("job1-page2.png");
  printer::LivePrinter printer(options);
  const Bytes job = Cat({Page(), Page()});
  printer.Take(Page());
  ASSERT_TRUE(held.WaitStarted(1));
  const Bytes status = printer.Query(StatusQuery());
  ASSERT_EQ(status.size(), 4u + 32u);
  EXPECT_EQ(Value(status, 24), 0x01010000u);  // page 1 finished
  printer.Take(Page());
  EXPECT_EQ(printer.finished_pages(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "job1-page1.png"));
  EXPECT_TRUE(printer.log().empty()) << testing::PrintToString(printer.log());

  held.Release();
  printer.EndJob();
  EXPECT_EQ(held.started(), (std::vector<std::string>{"job1-page1.png", "job1-page2.png"}));
  for (std::thread::id writer : held.threads()) EXPECT_NE(writer, std::this_thread::get_id());
  const std::vector<std::string> expected = {"wrote " + (dir_ / "job1-page1.png").string(),
                                             "cannot write " + (dir_ / "job1-page2.png").string() + ": disk full",
                                             "job 1 ended: 2 pages"};
  EXPECT_EQ(printer.log(), expected);
  EXPECT_EQ(printer.picture_errors(), std::vector<std::string>{expected[1]});
  EXPECT_TRUE(std::filesystem::exists(dir_ / "job1-page1.png"));
  // The pages the writer had are back in the job's run.
  ExpectSamePages(printer.run(), printer::PrintStream(job.data(), job.size(), {}));
}

// A printer that goes while its pictures are on the way writes them first.
TEST_F(LivePrinterTest, APrinterThatGoesWritesThePicturesItWasHanded) {
  HeldPictures held;
  {
    printer::LivePrinter::Options options;
    options.out = dir_;
    options.write_page = held.Writer();
    printer::LivePrinter printer(options);
    printer.Take(Cat({Page(), Page()}));
    ASSERT_TRUE(held.WaitStarted(1));
    held.Release();
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "job1-page1.png"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "job1-page2.png"));
}

TEST_F(LivePrinterTest, TheFilterSequenceIsTakenAndBrokenStreamsStop) {
  Bytes filter = {0x1B, '&', 'i', '5', 'W', 7, 1, 0, 0, 1};
  filter.resize(printer::kDigitalFilterBytes, '0');
  printer::LivePrinter printer({{}, {}, {}, {}, {}, {}, {}});
  printer.Take(Cat({filter, Page()}));
  printer.EndJob();
  EXPECT_TRUE(printer.run().ok()) << printer.run().error;
  EXPECT_EQ(printer.run().pages.size(), 1u);
  ASSERT_FALSE(printer.log().empty());
  EXPECT_NE(printer.log().front().find("digital-filter"), std::string::npos);

  // Bytes that are no frame break the job: it keeps what came before and
  // takes nothing more; a job cut inside a frame is a fault too.
  printer.StartJob();
  EXPECT_TRUE(printer.Take(Cat({Page(), Bytes{'#', 0, 0, 0}, StatusQuery()})).empty());
  printer.EndJob();
  EXPECT_FALSE(printer.run().ok());
  EXPECT_EQ(printer.run().pages.size(), 1u);
  printer.StartJob();
  printer.Take(Bytes{'$', 0, 0, 9, 1});
  printer.EndJob();
  EXPECT_FALSE(printer.run().ok());
}

TEST_F(LivePrinterTest, APlannedFaultHoldsTheJobUntilClearedAndEveryPageComesOnce) {
  const Bytes job = Cat({Page(), Page(), Page()});
  printer::LivePrinter::Options options{{}, {}, {}, {}, {{printer::Fault::PaperOut, 2}}, {}, {}};
  printer::LivePrinter printer(options);
  EXPECT_TRUE(printer.Take(job).empty());
  // Out of paper as it goes to take page 2: page 1 is out, the rest waits.
  EXPECT_TRUE(printer.held());
  EXPECT_EQ(printer.finished_pages(), 1u);
  const Bytes status = printer.Query(StatusQuery());
  ASSERT_EQ(status.size(), 4u + 32u);
  EXPECT_EQ(Value(status, 20), 0x40001000u);  // ready bit and out of paper
  EXPECT_EQ(Value(status, 24), 0x01010000u);  // page 1 finished
  // More bytes while held wait too.
  printer.Take(StatusQuery());
  EXPECT_EQ(printer.finished_pages(), 1u);

  // Paper loaded: the job goes on where it stopped, the fault comes no more.
  printer.SetFaults(0);
  EXPECT_FALSE(printer.held());
  EXPECT_EQ(printer.finished_pages(), 3u);
  EXPECT_EQ(Value(printer.Query(StatusQuery()), 20), 0x00001000u);
  printer.EndJob();
  EXPECT_TRUE(printer.run().ok()) << printer.run().error;
  ExpectSamePages(printer.run(), printer::PrintStream(job.data(), job.size(), {}));
  const auto& log = printer.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "paper-out at page 2"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "printer ready"), log.end());

  // An ink warning does not stop the printer.
  printer.StartJob();
  printer.SetFaults(printer::Bit(printer::Fault::BlackInkLow));
  printer.Take(Page());
  EXPECT_EQ(printer.finished_pages(), 1u);
}

}  // namespace
