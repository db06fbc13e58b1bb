/*
 * Runs jobs through the spooler's runner with a recording driver in place of a real one, then
 * compares three things: the hooks the driver saw, the bytes that reached the port and the error
 * the writer got. The Runner fixture links the driver into the root and loads it into the test as
 * well, so both sides share its log. A job goes from Start through Write to EndDocPrinter, and log
 * and output are read after that, when the runner has finished. Other tests drive the admin
 * program or a killed one in separate processes on the same root, and JobFileReader is tested on
 * bytes in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/parport/device.h"
#include "platform/spooler/document_properties.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_file.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/spooler_log.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/module.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Lays text out as a registry string: low byte first, with a two-byte terminator. "A" becomes 41
// 00 00 00 in hexadecimal.
std::vector<uint8_t> Text16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  b.push_back(0), b.push_back(0);
  return b;
}

// Takes the characters without a terminator, so the length the driver notes is the length of the
// literal.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A file that is missing or cannot be read gives no bytes, so an empty result means that nothing
// was printed, whether or not a file exists.
Bytes FileBytes(const fs::path& p) {
  auto text = win::ReadFile(p);
  return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

// Printers whose user-mode driver is the test's recording driver.
class Runner : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    // The spooler finds FAKESPL.DLL as libfakespl.so in the root's driver directory, so the link
    // has to be there before a job starts.
    fs::create_symlink(FAKE_SPL_DRIVER, root() / "drivers" / "libfakespl.so");
    ASSERT_TRUE(win::Ok(win::Module::Load(u"FAKESPL.DLL", &fake_)));
    // The driver's logs live as long as the library stays in the process, while job ids start
    // again with each root. Without the reset, a job would append to the log of an earlier test's
    // job.
    Fn<void (*)()>("FakeSplReset")();
    Add(u"One", u"LPT1:");
    Add(u"Two", u"LPT2:");
  }
  void TearDown() override {
    // A hook still stuck in "hold" would block ClosePrinter, which waits for the runner, so it is
    // released first. The module is freed after the handles because runners execute its code.
    Fn<void (*)(int)>("FakeSplRelease")(1);
    for (spl::HANDLE h : open_) spl::ClosePrinter(h);
    win::Module::Free(fake_);
    RootTest::TearDown();
  }

  // The driver's name is stored as a value of the printer, so a test can name one that is missing
  // or misplaced. With keep set, the job file survives after printing.
  static void Add(const std::u16string& name, const std::u16string& port, const std::u16string& driver = u"FAKESPL.DLL",
                  bool keep = false) {
    spl::PrinterRecord p{name, port, u"CV Brevant B87 Printer", {}, {}};
    p.values.push_back({u"SPLUserModePrinterDriver", spl::REG_SZ, Text16(driver)});
    // The four bytes are the number 1 with the low byte first.
    if (keep) p.values.push_back({u"KeepPrintedJobs", spl::REG_DWORD, {1, 0, 0, 0}});
    ASSERT_EQ(spl::AddPrinter(p), 0u);
  }
  template <typename F>
  F Fn(const char* name) {
    return reinterpret_cast<F>(fake_->Symbol(name));
  }
  // The driver returns a pointer to text that its next call on this thread overwrites, so it is
  // copied into a string here.
  std::string Log(uint32_t id) { return Fn<const char* (*)(uint32_t)>("FakeSplLog")(id); }

  spl::HANDLE Open(const char16_t* name) {
    spl::HANDLE h = nullptr;
    EXPECT_NE(spl::OpenPrinterW(name, &h, nullptr), 0);
    open_.push_back(h);
    return h;
  }
  static uint32_t Start(spl::HANDLE h) {
    // This datatype sends the job through the driver's hooks. A RAW job would go to the port
    // without them, as the driver directory test uses.
    spl::DOC_INFO_1W info{u"Drawing", nullptr, spl::kKernelStreamDatatype.data()};
    return spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info));
  }
  // Returns the call's value unchanged instead of turning it into true or false, because a
  // driver's answer of 5 has to be told from 1.
  static spl::BOOL Write(spl::HANDLE h, const Bytes& b, uint32_t* written = nullptr) {
    uint32_t n = 0;
    const spl::BOOL r = spl::WritePrinter(h, b.data(), uint32_t(b.size()), &n);
    if (written) *written = n;
    return r;
  }
  // The simulated printer directory holds one file for each job, named by its id, so jobs on the
  // same port can be told apart.
  static Bytes Printed(const char16_t* port, uint32_t id) {
    return FileBytes(spl::SimulatedPrinterDir(port) / ("job-" + std::to_string(id) + ".prn"));
  }
  static std::string SpoolerLog() {
    std::ifstream f(spl::SpoolerLogPath());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  win::Module* fake_ = nullptr;
  // Handles that TearDown closes. A test that closes a handle itself must open it without Open, or
  // it would be closed twice.
  std::vector<spl::HANDLE> open_;
};

TEST_F(Runner, PlaysTheJobThroughTheDriversHooksOnAThreadOfItsOwn) {
  spl::HANDLE h = Open(u"One");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u) << spl::GetLastError();
  EXPECT_NE(spl::StartPagePrinter(h), 0);
  uint32_t written = 0;
  EXPECT_NE(Write(h, B("abc"), &written), 0);
  EXPECT_EQ(written, 3u);
  EXPECT_NE(Write(h, B("defgh")), 0);
  EXPECT_NE(spl::EndPagePrinter(h), 0);
  ASSERT_NE(spl::EndDocPrinter(h), 0) << spl::GetLastError();
  // Blocks reach the driver one by one, neither joined nor split, and Close comes after EndDoc.
  // The log can be compared at once because EndDocPrinter returns when the runner has finished.
  EXPECT_EQ(Log(id), "StartDoc StartPage Write(3) Write(5) EndPage EndDoc Close");
  EXPECT_TRUE(Fn<int (*)(uint32_t)>("FakeSplRanElsewhere")(id));
  // The driver's output went to the port under the job's id; nothing is left.
  EXPECT_EQ(Printed(u"LPT1:", id), B("abcdefgh"));
  EXPECT_FALSE(fs::exists(spl::JobSpoolFile(id)));
  // The driver's output is gathered beside the spool file under .out, and must be gone as well.
  EXPECT_FALSE(fs::exists(fs::path(spl::JobSpoolFile(id)).replace_extension(".out")));
}

// Covers the way back from the driver: the value its hook returns becomes the value of the
// writer's own WritePrinter call.
TEST_F(Runner, AWriteAnswersWhatTheDriverAnsweredItsBlock) {
  spl::HANDLE h = Open(u"One");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  uint32_t written = 0;
  EXPECT_EQ(Write(h, B("answer:0"), &written), 0);  // "no such device font"
  // The driver itself sets no error here, so the spooler supplies one for the refused block.
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_WRITE_FAULT);
  EXPECT_EQ(Write(h, B("answer:5"), &written), 5);
  // The count is the driver's too: it reports all 8 bytes of "answer:5" as taken, although it
  // sends none of them on.
  EXPECT_EQ(written, 8u);
  // A FALSE answer is no failure of the job: later blocks still play.
  EXPECT_NE(Write(h, B("x")), 0);
  EXPECT_NE(spl::EndDocPrinter(h), 0);
  // The two answer blocks never went to the port, which leaves the one byte of the last block.
  EXPECT_EQ(Printed(u"LPT1:", id), B("x"));
}

TEST_F(Runner, FourJobsOnTwoPrintersAtOnceEachPrintTheirOwnBytes) {
  auto blocks = [](int job) {
    std::vector<Bytes> out;
    for (int i = 0; i < 40; ++i) {
      // Sizes run from 1 to at most 700 bytes and differ between jobs: block 1 of job 0 has 38
      // bytes, that of job 1 has 49.
      Bytes b(1 + (i * 37 + job * 11) % 700);
      // The value wraps at 256 and is shifted by 31 for each job, so a block that ended up in the
      // wrong job would show.
      for (size_t k = 0; k < b.size(); ++k) b[k] = uint8_t(job * 31 + i * 7 + k);
      out.push_back(std::move(b));
    }
    return out;
  };
  auto print = [&](const char16_t* printer, int job, uint32_t* id) {
    // This runs on several threads at once and open_ has no lock, so the handle is opened and
    // closed here instead of through Open.
    spl::HANDLE h = nullptr;
    ASSERT_NE(spl::OpenPrinterW(printer, &h, nullptr), 0);
    *id = Start(h);
    ASSERT_NE(*id, 0u);
    for (const Bytes& b : blocks(job)) {
      // Pages start at irregular places, for example before block 2 of job 0 with its 75 bytes.
      // The driver prints nothing for a page, so the expected output is the blocks alone.
      if (b.size() % 5 == 0) spl::StartPagePrinter(h);
      EXPECT_NE(Write(h, b), 0);
    }
    EXPECT_NE(spl::EndDocPrinter(h), 0);
    spl::ClosePrinter(h);
  };
  Bytes alone;
  {
    // Job 0 first runs with nothing beside it; its output is compared with that of the same job
    // under load.
    uint32_t id = 0;
    print(u"One", 0, &id);
    alone = Printed(u"LPT1:", id);
  }
  uint32_t ids[4] = {};
  std::vector<std::thread> threads;
  // Even jobs go to One and odd ones to Two, so both printers get two jobs at once. j is copied
  // because the loop changes it, and each thread writes its own slot of ids.
  for (int j = 0; j < 4; ++j) threads.emplace_back([&, j] { print(j % 2 ? u"Two" : u"One", j, &ids[j]); });
  for (auto& t : threads) t.join();
  for (int j = 0; j < 4; ++j) {
    Bytes expected;
    for (const Bytes& b : blocks(j)) expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(Printed(j % 2 ? u"LPT2:" : u"LPT1:", ids[j]), expected) << j;
    if (j == 0) {
      // Job 0 sends the same blocks both times, so the company of other jobs must not change a
      // byte.
      EXPECT_EQ(expected, alone);
    }
  }
}

TEST_F(Runner, AJobCancelledMidPageAbortsThenClosesAndPrintsNothing) {
  spl::HANDLE h = Open(u"One");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  EXPECT_NE(spl::StartPagePrinter(h), 0);
  EXPECT_NE(Write(h, B("first")), 0);
  // The cancel comes through a handle other than the writer's, as from someone looking at the
  // queue.
  spl::HANDLE admin = Open(u"One");
  ASSERT_NE(spl::SetJobW(admin, id, 0, nullptr, spl::JOB_CONTROL_CANCEL), 0);
  // The writer learns of the cancel from its next call, and the later calls fail as well.
  EXPECT_EQ(Write(h, B("second")), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_OPERATION_ABORTED);
  EXPECT_EQ(spl::EndPagePrinter(h), 0);
  EXPECT_EQ(spl::EndDocPrinter(h), 0) << "the writer is told that its job did not print";
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_OPERATION_ABORTED);
  // The block "second" never reaches the driver. The open page gets no EndPage, and Abort stands
  // in place of EndDoc.
  EXPECT_EQ(Log(id), "StartDoc StartPage Write(5) Abort Close");
  // "first" was already written by the driver, so this shows that output is held back until the
  // job ends well.
  EXPECT_TRUE(Printed(u"LPT1:", id).empty());
  EXPECT_FALSE(fs::exists(spl::JobSpoolFile(id)));
}

// A printer that keeps its printed jobs keeps no cancelled one: no one
// lists or plays it again.
TEST_F(Runner, ACancelledJobLeavesNoFileWhereJobsAreKept) {
  Add(u"Keeper", u"LPT4:", u"FAKESPL.DLL", true);
  spl::HANDLE h = Open(u"Keeper");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  EXPECT_NE(Write(h, B("drawn in part")), 0);
  // The delete command ends the job as a cancel does, here through the writer's own handle.
  ASSERT_NE(spl::SetJobW(h, id, 0, nullptr, spl::JOB_CONTROL_DELETE), 0);
  EXPECT_EQ(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_CANCELLED);
  // Without the cancel this file would stay, since the printer was added with keep set.
  EXPECT_FALSE(fs::exists(spl::JobSpoolFile(id)));
  EXPECT_TRUE(Printed(u"LPT4:", id).empty());
}

TEST_F(Runner, ClosingTheWritersHandleCancelsAndJoinsTheRunner) {
  spl::HANDLE h = nullptr;
  // Opened without the fixture's Open because the test closes the handle itself.
  ASSERT_NE(spl::OpenPrinterW(u"Two", &h, nullptr), 0);
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  EXPECT_NE(Write(h, B("abc")), 0);
  EXPECT_NE(spl::ClosePrinter(h), 0);
  // The log is read straight after ClosePrinter and already ends with Close, so closing waited for
  // the runner's last hook.
  EXPECT_EQ(Log(id), "StartDoc Write(3) Abort Close");
  EXPECT_TRUE(Printed(u"LPT2:", id).empty());
}

TEST_F(Runner, ADriverThatDoesNotAnswerIsGivenTenMinutesThenTheJobIsCancelled) {
  spl::HANDLE h = Open(u"One");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  // The spooler's waiting time follows this clock, so ten minutes pass without the test waiting
  // for them.
  win::ManualClock clock;
  std::atomic<bool> done{false};
  spl::BOOL result = 1;
  uint32_t error = 0;
  std::thread writer([&] {
    result = Write(h, B("hold"));
    // The error is read on the thread that made the call. result and error are plain variables,
    // which is sound because they are read after join.
    error = spl::GetLastError();
    done = true;
  });
  while (!Fn<int (*)()>("FakeSplHolding")()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // 599000 ms is one second short of the limit. The real pause after it gives a writer that gave
  // up too early the time to show it.
  clock.Advance(10 * 60 * 1000 - 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done);
  while (!done) {
    // The first step passes the limit at 601000 ms. Repeating it means the test does not depend on
    // when the writer began to wait.
    clock.Advance(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  writer.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, spl::ERROR_TIMEOUT);
  // This fails without asking the driver, which is still stuck in its hook: the log below has no
  // Write(5).
  EXPECT_EQ(Write(h, B("later")), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_TIMEOUT) << "given up by the spooler, not cancelled by a person";
  // The driver gets its thread back; the runner then aborts the job.
  Fn<void (*)(int)>("FakeSplRelease")(1);
  EXPECT_EQ(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_TIMEOUT);
  // Write(4) is the "hold" block. Abort and Close come after it, because the runner can call no
  // other hook until the driver returns.
  EXPECT_EQ(Log(id), "StartDoc Write(4) Abort Close");
  EXPECT_NE(SpoolerLog().find("job " + std::to_string(id) + ": the user-mode driver did not answer"),
            std::string::npos);
}

TEST_F(Runner, TheDriverComesOnlyFromThePrinterDriverDirectory) {
  const fs::path outside = root() / "elsewhere";
  fs::create_directories(outside);
  // A working driver outside the directory is never taken, however named.
  fs::create_symlink(FAKE_SPL_DRIVER, outside / "liboutside.so");
  // Covers an empty name, a missing driver, a way out of the directory with either kind of slash,
  // and the full path both as a DLL name and as the library itself.
  const std::u16string names[] = {u"", u"MISSING.DLL", u"../elsewhere/OUTSIDE.DLL", u"..\\elsewhere\\OUTSIDE.DLL",
                                  win::FromUtf8((outside / "OUTSIDE.DLL").string()),
                                  win::FromUtf8((outside / "liboutside.so").string())};
  int n = 0;
  for (const std::u16string& name : names) {
    // The names run from BadA to BadF, as each case needs a printer of its own.
    const std::u16string printer = u"Bad" + std::u16string(1, char16_t(u'A' + n++));
    Add(printer, u"LPT3:", name);
    spl::HANDLE h = Open(printer.c_str());
    // The job is refused when it starts, before the writer has sent anything.
    EXPECT_EQ(Start(h), 0u);
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_UNKNOWN_PRINTER_DRIVER);
    // The handle can still print RAW.
    spl::DOC_INFO_1W raw{u"Raw", nullptr, u"RAW"};
    EXPECT_NE(spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&raw)), 0u);
    EXPECT_NE(spl::EndDocPrinter(h), 0);
  }
  // An empty name and one that cannot be loaded give the writer the same error; the log tells them
  // apart.
  EXPECT_NE(SpoolerLog().find("names no user-mode driver"), std::string::npos);
  EXPECT_NE(SpoolerLog().find("\"MISSING.DLL\" cannot be loaded"), std::string::npos);
}

TEST_F(Runner, AKeptJobFilePlaysAgainAndADamagedOneStopsAtTheDamage) {
  Add(u"Keeper", u"LPT4:", u"FAKESPL.DLL", true);
  spl::HANDLE h = Open(u"Keeper");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  spl::StartPagePrinter(h);
  Write(h, B("page one"));
  spl::EndPagePrinter(h);
  spl::StartPagePrinter(h);
  Write(h, B("page two"));
  spl::EndPagePrinter(h);
  ASSERT_NE(spl::EndDocPrinter(h), 0);
  const Bytes kept = FileBytes(spl::JobSpoolFile(id));
  // The file as written: header, then each record's kind and length.
  Bytes expected = {'B', 'K', 'M', 'J', 1, 0, 0, 0};
  // Kind and length are four bytes each with the low byte first, and the data follows. Kind 1 is a
  // block, 2 starts a page and 3 ends it. The helper fills one length byte, so its data must stay
  // below 256 bytes.
  auto record = [&](uint8_t kind, const std::string& data) {
    expected.insert(expected.end(), {kind, 0, 0, 0, uint8_t(data.size()), 0, 0, 0});
    expected.insert(expected.end(), data.begin(), data.end());
  };
  record(2, ""), record(1, "page one"), record(3, ""), record(2, ""), record(1, "page two"), record(3, "");
  ASSERT_EQ(kept, expected);

  // Playing makes a new job with its own id from the old file. The hooks and the output must match
  // the first run, and neither holds the id, so they can be compared directly.
  const uint32_t again = spl::PlayJobFile(h, spl::JobSpoolFile(id), u"Again");
  ASSERT_NE(again, 0u) << spl::GetLastError();
  EXPECT_EQ(Log(again), Log(id));
  EXPECT_EQ(Printed(u"LPT4:", again), Printed(u"LPT4:", id));

  // Cut inside the second page's block: the first page plays, then the job
  // is cancelled and nothing reaches the port.
  const fs::path cut = root() / "cut.km";
  // The file ends with the 8 bytes of "page two" and an 8-byte page end. Cutting 12 removes the
  // page end and half of the text, so the block claims 8 bytes and has 4.
  win::WriteFileAtomic(cut, std::string(kept.begin(), kept.end() - 12));
  std::string damage;
  EXPECT_EQ(spl::PlayJobFile(h, cut, u"Cut", &damage), 0u);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_DATA);
  EXPECT_NE(damage.find("runs past the end"), std::string::npos) << damage;
  const std::string log = SpoolerLog();
  EXPECT_NE(log.find("is damaged"), std::string::npos) << log;
  // The failed play returns 0 instead of an id, but it had begun a job, which took the next
  // number.
  const uint32_t cut_id = again + 1;
  // The records before the damage were played, the second page's start among them; its block was
  // not, not even in part.
  EXPECT_EQ(Log(cut_id), "StartDoc StartPage Write(8) EndPage StartPage Abort Close");
  EXPECT_TRUE(Printed(u"LPT4:", cut_id).empty());

  // Not a job file at all: no job.
  win::WriteFileAtomic(cut, "not a job file");
  EXPECT_EQ(spl::PlayJobFile(h, cut, u"Junk", &damage), 0u);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_DATA);
  // Without a valid header no job begins, so the next id has no log.
  EXPECT_EQ(Log(cut_id + 1), "");
}

TEST_F(Runner, PrnadminPlaysAKeptJobFileAgain) {
  spl::HANDLE h = Open(u"One");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  Write(h, B("kept"));
  ASSERT_NE(spl::EndDocPrinter(h), 0);
  // A job file as the spooler keeps it: header, one block.
  const fs::path file = root() / "kept.km";
  // The block's header gives kind 1 and length 4 for the four letters after it.
  const Bytes kept = {'B', 'K', 'M', 'J', 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 'k', 'e', 'p', 't'};
  win::WriteFileAtomic(file, std::string(kept.begin(), kept.end()));
  // The program loads the driver from the root's printer-driver directory.
  const auto run = testing_support::RunProgram(PRNADMIN_PATH, {"play", "One", file.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The program is another process, but it numbers its job after this one's because both take ids
  // from the same root.
  EXPECT_EQ(Printed(u"LPT1:", id + 1), B("kept"));
  // No printer serves LPT1: it says so, where the job waits whole and how
  // to see its pages, and ends with 0.
  const std::string played = std::to_string(id + 1);
  const fs::path kept_stream = spl::SimulatedPrinterDir(u"LPT1:") / ("job-" + played + ".prn");
  EXPECT_EQ(run.out, "job " + played + " of \"One\" did not print: no printer served its port LPT1:, so its " +
                         "command stream is kept as " + kept_stream.string() + "; " +
                         (win::DriversDir() / "simprinter").string() + " -o OUT --port LPT1: --job " + played +
                         " prints its pages into OUT\n");
  // A network port says too what a job there leaves running, and how it
  // ends: a slip of a name (LTP1:) is such a port.
  Add(u"Slip", u"LTP1:");
  // The name of the port differs from LPT1: by two swapped letters, and that makes it a network
  // port with a longer message. The exit code is still 0.
  const auto slip = testing_support::RunProgram(PRNADMIN_PATH, {"play", "Slip", file.string()});
  EXPECT_EQ(slip.exit_code, 0) << slip.err;
  EXPECT_NE(slip.out.find(" did not print: no printer served its port LTP1:, so its command stream is kept as "),
            std::string::npos)
      << slip.out;
  EXPECT_NE(slip.out.find("; LTP1: is a network port: the job started the status monitor WATCHER and the network "
                          "agent LANAGENT, which wait for a print server's word of the job and run on until "
                          "\"watcher KillAll\" ends them\n"),
            std::string::npos)
      << slip.out;

  // Its plain block stream: the blocks without records or page marks.
  const fs::path two = root() / "two.km", stream = root() / "two.blocks";
  const Bytes records = {'B', 'K', 'M', 'J', 1, 0, 0, 0,       // header
                         2,   0,   0,   0,   0, 0, 0, 0,       // start of page
                         1,   0,   0,   0,   3, 0, 0, 0,       // block
                         'a', 'b', 'c',                        //
                         3,   0,   0,   0,   0, 0, 0, 0,       // end of page
                         1,   0,   0,   0,   2, 0, 0, 0, 'd', 'e'};
  win::WriteFileAtomic(two, std::string(records.begin(), records.end()));
  const auto blocks = testing_support::RunProgram(PRNADMIN_PATH, {"blocks", two.string(), stream.string()});
  EXPECT_EQ(blocks.exit_code, 0) << blocks.err;
  // The page records leave no trace, and the blocks "abc" and "de" join without a gap.
  EXPECT_EQ(win::ReadFile(stream), "abcde");

  // One byte less leaves a block that claims 4 bytes and has 3.
  win::WriteFileAtomic(file, std::string(kept.begin(), kept.end() - 1));
  const auto cut = testing_support::RunProgram(PRNADMIN_PATH, {"blocks", file.string(), stream.string()});
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_NE(cut.err.find(file.string() + ": the job file is damaged"), std::string::npos) << cut.err;
  // stream still holds the result of the run before, so a damaged input must not even empty it.
  EXPECT_EQ(win::ReadFile(stream), "abcde") << "a damaged file writes nothing";
  const auto bad = testing_support::RunProgram(PRNADMIN_PATH, {"play", "One", file.string()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find(file.string() + ": the job file is damaged: a block of 4 bytes runs past the end"),
            std::string::npos)
      << bad.err;
}

// A lock the job needs that cannot be taken fails its play, which names the
// lock, its file and the reason, never a bare error: the job's own writer's
// lock (the job after it plays), or its port's turn.
TEST_F(Runner, PrnadminSaysWhichLockAJobCouldNotTake) {
  // With a device on LPT1 the port is served, so the job has to take the port's turn and its bytes
  // go to the device instead of a kept file.
  par::Device served("LPT1");
  ASSERT_TRUE(served.valid());
  const fs::path file = root() / "kept.km";
  const Bytes kept = {'B', 'K', 'M', 'J', 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 'k', 'e', 'p', 't'};
  win::WriteFileAtomic(file, std::string(kept.begin(), kept.end()));
  spl::HANDLE h = Open(u"One");
  // An empty job is run first to learn the current id. The program's job will have the next one,
  // which names the writer's lock file of the first case.
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  ASSERT_NE(spl::EndDocPrinter(h), 0);
  const std::string next = std::to_string(id + 1);
  struct Case {
    fs::path at;
    std::string said;
  };
  const Case cases[] = {
      {root() / "run" / "job-writer" / next, "the lock of job " + next + "'s writer: "},
      {root() / "run" / "port-lock" / "lpt1", "the port \"LPT1:\" cannot be taken in turn: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.string());
    fs::remove(c.at);
    // A folder in the lock file's place makes the lock impossible to take, whatever rights the
    // test runs with. The file is removed first because the empty job may have left it.
    fs::create_directories(c.at);
    const auto refused = testing_support::RunProgram(PRNADMIN_PATH, {"play", "One", file.string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find(file.string() +
                               ": a lock the job needs (its port's turn or its writer's) cannot be taken (error 167): " +
                               c.said + c.at.string() + ": is a folder\n"),
              std::string::npos)
        << refused.err;
    // With the folder gone the same command must work, so a refused play leaves nothing that
    // blocks the next.
    fs::remove(c.at);
    const auto played = testing_support::RunProgram(PRNADMIN_PATH, {"play", "One", file.string()});
    EXPECT_EQ(played.exit_code, 0) << played.err;
  }
  // One successful play for each of the two cases. The refused plays and the empty job added no
  // bytes.
  EXPECT_EQ(served.HostBytes(), B("keptkept"));
}

// A job its driver gave up ends failed for its writer and for prnadmin,
// which says why; one a person cancels with prnadmin ends as cancelled.
TEST_F(Runner, AJobThatDidNotPrintWholeEndsFailedForItsWriter) {
  spl::HANDLE h = Open(u"One");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  EXPECT_NE(Write(h, B("first")), 0);
  // On this text the driver aborts the document itself and answers 0.
  EXPECT_EQ(Write(h, B("give up")), 0);
  EXPECT_EQ(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_PRINT_CANCELLED);
  // Here the driver gave up and no one cancelled, so the job ends with EndDoc and not with Abort.
  // Write(7) is the "give up" block.
  EXPECT_EQ(Log(id), "StartDoc Write(5) Write(7) EndDoc Close");
  EXPECT_TRUE(Printed(u"LPT1:", id).empty());
  EXPECT_FALSE(fs::exists(spl::JobSpoolFile(id)));

  const fs::path file = root() / "given-up.km";
  // One block of 7 bytes, so that the driver gives up in the admin program's process as well.
  const Bytes records = {'B', 'K', 'M', 'J', 1,   0,   0,   0,   1,   0,   0,   0,
                         7,   0,   0,   0,   'g', 'i', 'v', 'e', ' ', 'u', 'p'};
  win::WriteFileAtomic(file, std::string(records.begin(), records.end()));
  const auto play = testing_support::RunProgram(PRNADMIN_PATH, {"play", "One", file.string()});
  EXPECT_EQ(play.exit_code, 1);
  EXPECT_EQ(play.out, "");
  EXPECT_NE(play.err.find(file.string() + ": the printer's driver gave the job up"), std::string::npos) << play.err;

  const uint32_t next = Start(h);
  ASSERT_NE(next, 0u);
  EXPECT_NE(Write(h, B("first")), 0);
  struct Refused {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  // Exit code 2 means that the arguments are wrong, and 0 is no job id; exit code 1 means that a
  // well-formed request failed. The third case uses a real id on the wrong printer, which must not
  // reach the job on One.
  const Refused refused[] = {
      {{"cancel", "One", "zero"}, 2, "JOB"},
      {{"cancel", "One", "0"}, 2, "JOB"},
      {{"cancel", "Two", std::to_string(next)}, 1, "the printer \"Two\" has no job " + std::to_string(next)},
      {{"cancel", "Nowhere", std::to_string(next)}, 1, "the printer \"Nowhere\" cannot be opened"},
  };
  for (const Refused& r : refused) {
    const auto run = testing_support::RunProgram(PRNADMIN_PATH, r.args);
    EXPECT_EQ(run.exit_code, r.exit_code) << r.args[2];
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  }
  EXPECT_NE(Write(h, B("second")), 0) << "refused cancels change nothing";
  const auto cancel = testing_support::RunProgram(PRNADMIN_PATH, {"cancel", "One", std::to_string(next)});
  ASSERT_EQ(cancel.exit_code, 0) << cancel.err;
  // The cancel came from another process, and the writer here meets it at its next block.
  EXPECT_EQ(Write(h, B("third")), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_OPERATION_ABORTED);
  EXPECT_EQ(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_OPERATION_ABORTED);
  // Write(6) is "second", sent after the refused cancels; "third" never reached the driver.
  EXPECT_EQ(Log(next), "StartDoc Write(5) Write(6) Abort Close");
  EXPECT_TRUE(Printed(u"LPT1:", next).empty());
}

TEST_F(Runner, AtTheSpoolersEndAJobLeftOpenIsCancelledAndItsRunnerJoined) {
  // The program starts a job on Two and exits without ending it or closing its handle.
  const auto run = testing_support::RunProgram(UNENDED_JOB, {"Two"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::ifstream f(root() / "fakespl.log");
  std::stringstream log;
  log << f.rdbuf();
  // The driver writes its line when the job is closed, so finding it proves that the runner came
  // to its end before the process did. The program prints the id and a line break, which is cut
  // off here.
  EXPECT_EQ(log.str(), "job " + run.out.substr(0, run.out.size() - 1) + ": StartDoc Write(3) Abort Close\n");
  // A sanitizer build would report a leaked runner or a race on the program's error output.
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}

// A program killed in the middle of a job leaves it spooling; the next job
// on that printer, or a look at its queue (the status monitor's), takes it
// off the queue with its files.
TEST_F(Runner, TheJobOfAKilledProgramIsReclaimedWhenTheNextJobStartsOrTheQueueIsRead) {
  const fs::path jobs = root() / "spool" / "jobs";
  // Lists the job directory in sorted order. The error code keeps a directory that does not exist
  // yet from throwing, and the list is then empty.
  auto files = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(jobs, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // The id of the job a killed program left.
  auto killed_job = [&] {
    std::unique_ptr<win::Process> killed;
    EXPECT_EQ(win::Process::Start(UNENDED_JOB, {"unended_job", "Two", "hang"}, &killed), win::Status::Ok);
    std::string id;
    // Looks up to 5000 times with pauses of 2 ms, about ten seconds. The job counts as begun when
    // its .spl and its .job file are both there; killing the program sooner could leave half a
    // job.
    for (int k = 0; k < 5000 && id.empty(); ++k) {
      const std::vector<std::string> left = files();
      for (const std::string& name : left)
        if (name.size() > 4 && name.substr(name.size() - 4) == ".spl" &&
            std::find(left.begin(), left.end(), name.substr(0, name.size() - 4) + ".job") != left.end())
          id = name.substr(0, name.size() - 4);
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    killed->Kill();
    // The process has to be gone before the test goes on, as a living one still owns its job.
    killed->Wait(10000);
    return id;
  };
  auto left_of = [&](const std::string& id) {
    std::vector<std::string> left;
    // The dot belongs to the prefix, or job 1 would also match the files of job 12.
    for (const std::string& name : files())
      if (name.rfind(id + ".", 0) == 0) left.push_back(name);
    return left;
  };

  std::string id = killed_job();
  ASSERT_FALSE(id.empty()) << "the job began";
  // A job on another printer leaves it alone.
  const spl::HANDLE one = Open(u"One");
  ASSERT_NE(Start(one), 0u);
  EXPECT_TRUE(fs::exists(jobs / (id + ".job")));
  ASSERT_NE(spl::EndDocPrinter(one), 0);
  // The next job on its own printer reclaims it.
  const spl::HANDLE two = Open(u"Two");
  const uint32_t next = Start(two);
  ASSERT_NE(next, 0u);
  // Checked before the new job ends, so the start of the job did the clearing and not its end.
  EXPECT_EQ(left_of(id), std::vector<std::string>{}) << "of the killed job";
  EXPECT_TRUE(fs::exists(jobs / (std::to_string(next) + ".job")));
  ASSERT_NE(spl::EndDocPrinter(two), 0);

  // So does a look at the printer's queue, with no job to come.
  id = killed_job();
  ASSERT_FALSE(id.empty()) << "the second job began";
  // The buffer is read as a struct with pointers in it, so it needs their alignment.
  alignas(8) uint8_t info[4096];
  uint32_t needed = 0;
  // No job is started this time, so reading the printer's information must itself clear the queue
  // before it counts.
  ASSERT_NE(spl::GetPrinterW(Open(u"Two"), 2, info, sizeof info, &needed), 0);
  EXPECT_EQ(reinterpret_cast<const spl::PRINTER_INFO_2W*>(info)->cJobs, 0u) << "the queue is empty";
  EXPECT_EQ(left_of(id), std::vector<std::string>{}) << "of the second killed job";
}

// The reader's checks, record by record, on bytes in memory.
TEST(JobFileReader, ReportsEachKindOfDamage) {
  const Bytes header = {'B', 'K', 'M', 'J', 1, 0, 0, 0};
  auto with = [&](Bytes tail) {
    Bytes b = header;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // records is the number of records read before the damage. The length 4294967295 would overflow
  // if it were added to a 32-bit position. In the last case the first record takes bytes 8 to 16,
  // so the damaged one begins at byte 17.
  struct Case {
    Bytes file;
    int records;
    const char* damage;  // null: reads to the end
  } cases[] = {
      {header, 0, nullptr},
      {with({1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 2, 0, 0, 0, 0, 0, 0, 0}), 2, nullptr},
      {{'B', 'K', 'M'}, 0, "no header"},
      {{'X', 'K', 'M', 'J', 1, 0, 0, 0}, 0, "no job file"},
      {{'B', 'K', 'M', 'J', 2, 0, 0, 0}, 0, "unknown version"},
      {with({1, 0, 0}), 0, "inside a record header"},
      {with({9, 0, 0, 0, 0, 0, 0, 0}), 0, "unknown kind 9"},
      {with({3, 0, 0, 0, 1, 0, 0, 0, 0}), 0, "page record carries data"},
      {with({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}), 0, "4294967295 bytes runs past the end"},
      {with({1, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 5, 0, 0, 0, 'b'}), 1, "runs past the end (at byte 17)"},
  };
  for (const Case& c : cases) {
    spl::JobFileReader reader(c.file);
    spl::JobFileRecord kind;
    std::span<const uint8_t> data;
    int records = 0;
    spl::JobFileReader::Next next;
    while ((next = reader.Read(&kind, &data)) == spl::JobFileReader::Next::Record) ++records;
    EXPECT_EQ(records, c.records) << (c.damage ? c.damage : "");
    if (c.damage) {
      EXPECT_EQ(next, spl::JobFileReader::Next::Damaged);
      EXPECT_NE(reader.error().find(c.damage), std::string::npos) << reader.error();
    } else {
      EXPECT_EQ(next, spl::JobFileReader::Next::End);
    }
    // The result sticks: reading on after the end or after damage gives the same answer and no
    // further record.
    EXPECT_EQ(reader.Read(&kind, &data), next);
  }
}

// An application's device mode comes from the printer's driver: its
// non-interactive document sheet, or its document properties with a prompt.
TEST_F(Runner, DocumentPropertiesAskThePrintersDriver) {
  spl::HANDLE h = Open(u"One");
  // Mode 0 with no buffers asks for the size, which is the driver's 1374.
  EXPECT_EQ(spl::DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0), 1374);
  // 700 characters are 1400 bytes, enough for the 1374 the driver asks for.
  char16_t out[700] = {}, in[700] = {};
  auto* dm_out = reinterpret_cast<DEVMODEW*>(out);
  auto* dm_in = reinterpret_cast<DEVMODEW*>(in);
  EXPECT_EQ(spl::DocumentPropertiesW(nullptr, h, nullptr, dm_out, nullptr, spl::DM_OUT_BUFFER), 1);
  EXPECT_EQ(std::u16string(out), u"fake");
  EXPECT_EQ(spl::DocumentPropertiesW(nullptr, h, u"Named", dm_out, dm_in, spl::DM_IN_BUFFER | spl::DM_OUT_BUFFER), 1);
  // The prompt flag leads to the driver's other entry point, whose answer 2 must come back
  // unchanged.
  EXPECT_EQ(spl::DocumentPropertiesW(nullptr, h, nullptr, dm_out, dm_in, spl::DM_IN_PROMPT | spl::DM_OUT_BUFFER), 2)
      << "the driver's answer to its prompt";
  // The numbers are the mode flags added up: out is 2, in with out is 10, prompt with out is 6.
  // Where no device name was given, the driver still gets the printer's name, One, from the
  // handle.
  EXPECT_EQ(std::string(Fn<const char* (*)()>("FakeSplPropertiesLog")()),
            "Sheets 0 One - -;Sheets 2 One - out;Sheets 10 Named in out;Prompt 6 One;");

  Add(u"Bare", u"LPT3:", u"");
  spl::HANDLE bare = Open(u"Bare");
  // A printer without a driver has no one to ask, so the call fails with -1 instead of giving a
  // size.
  EXPECT_EQ(spl::DocumentPropertiesW(nullptr, bare, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(spl::GetLastError(), uint32_t{spl::ERROR_UNKNOWN_PRINTER_DRIVER});
  spl::HANDLE closed = nullptr;
  // Opened outside open_ because it is closed at once; the variable keeps the old value, which
  // must be refused as a handle.
  ASSERT_NE(spl::OpenPrinterW(u"Two", &closed, nullptr), 0);
  spl::ClosePrinter(closed);
  EXPECT_EQ(spl::DocumentPropertiesW(nullptr, closed, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(spl::GetLastError(), uint32_t{spl::ERROR_INVALID_HANDLE});
}

}  // namespace
