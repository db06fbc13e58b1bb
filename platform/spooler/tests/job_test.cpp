#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/parport/device.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/local_socket.h"
#include "platform/win/owned_file.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

Bytes FileBytes(const fs::path& p) {
  auto text = win::ReadFile(p);
  return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

class Jobs : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    // A drive-letter port is a file on that drive, in the root.
    out_ = root() / "drives" / "c" / "out.prn";
    Add(u"Filed", u"C:\\out.prn");
    Add(u"Local", u"LPT1:");
    Add(u"Saved", u"FILE:");
    Add(u"Piped", u"\\\\.\\pipe\\brevant");
  }
  void TearDown() override {
    for (spl::HANDLE h : open_) spl::ClosePrinter(h);
    RootTest::TearDown();
  }

  static void Add(const std::u16string& name, const std::u16string& port) {
    ASSERT_EQ(spl::AddPrinter({name, port, u"CV Brevant B87 Printer", {}, {}}), 0u);
  }
  spl::HANDLE Open(const char16_t* name) {
    spl::HANDLE h = nullptr;
    EXPECT_NE(spl::OpenPrinterW(name, &h, nullptr), 0);
    open_.push_back(h);
    return h;
  }
  void Close(spl::HANDLE h) {
    std::erase(open_, h);
    EXPECT_NE(spl::ClosePrinter(h), 0);
  }
  static uint32_t Start(spl::HANDLE h, const char16_t* output = nullptr, const char16_t* type = u"RAW") {
    spl::DOC_INFO_1W info{u"Pen Services", output, type};
    return spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info));
  }
  static void Write(spl::HANDLE h, const Bytes& b) {
    uint32_t written = 0;
    ASSERT_NE(spl::WritePrinter(h, b.data(), static_cast<uint32_t>(b.size()), &written), 0) << spl::GetLastError();
    EXPECT_EQ(written, b.size());
  }
  static fs::path SpoolFile(uint32_t id) { return win::SpoolDir() / "jobs" / (std::to_string(id) + ".spl"); }

  fs::path out_;
  std::vector<spl::HANDLE> open_;
};

TEST_F(Jobs, BytesReachTheFilePortWhenTheDocumentEnds) {
  spl::HANDLE h = Open(u"filed");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  const Bytes first = Pattern(5000, 1), second = Pattern(70000, 2);
  Write(h, first);
  Write(h, {});
  Write(h, second);
  EXPECT_EQ(FileBytes(SpoolFile(id)).size(), first.size() + second.size()) << "spooled as written";
  EXPECT_FALSE(fs::exists(out_)) << "the port gets the job when it is complete";

  ASSERT_NE(spl::EndDocPrinter(h), 0);
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(FileBytes(out_), both);
  EXPECT_FALSE(fs::exists(SpoolFile(id)));

  // The next job has a new identifier and replaces the file.
  const uint32_t next = Start(h);
  EXPECT_GT(next, id);
  Write(h, first);
  ASSERT_NE(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(FileBytes(out_), first);
}

TEST_F(Jobs, EachPortKindTakesItsJobs) {
  // An output file goes before the port, and lets FILE: print at all.
  const fs::path chosen = root() / "drives" / "d" / "chosen.prn";
  spl::HANDLE saved = Open(u"Saved");
  EXPECT_EQ(Start(saved), 0u);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Start(saved, u""), 0u) << "an empty output file names none";
  ASSERT_NE(Start(saved, u"d:\\chosen.prn"), 0u);
  Write(saved, Pattern(10, 3));
  ASSERT_NE(spl::EndDocPrinter(saved), 0);
  EXPECT_EQ(FileBytes(chosen), Pattern(10, 3));

  // Any other port is the simulated printer's, whatever its spelling.
  spl::HANDLE local = Open(u"Local");
  const uint32_t id = Start(local);
  Write(local, Pattern(300, 4));
  ASSERT_NE(spl::EndDocPrinter(local), 0);
  EXPECT_EQ(spl::SimulatedPrinterDir(u"lpt1"), spl::SimulatedPrinterDir(u"LPT1:"));
  const fs::path kept = spl::SimulatedPrinterDir(u"LPT1:") / ("job-" + std::to_string(id) + ".prn");
  EXPECT_EQ(FileBytes(kept), Pattern(300, 4));
  // The process that ended it knows where it was kept, to say so; a job
  // written to its file is none of those.
  const std::vector<spl::KeptJob> noted = spl::JobsKeptByThisProcess();
  ASSERT_FALSE(noted.empty());
  EXPECT_EQ(noted.back().id, id);
  EXPECT_EQ(noted.back().port, u"LPT1:");
  EXPECT_EQ(noted.back().file, kept);
  for (const spl::KeptJob& k : noted) EXPECT_NE(k.file, chosen);
}

TEST_F(Jobs, APipePortSendsTheJobToItsReader) {
  const std::string path = spl::PipePortPath(u"brevant").string();
  spl::HANDLE h = Open(u"Piped");

  // Nobody listening: the port cannot take the job, which fails and leaves
  // no file that nothing lists any more.
  uint32_t id = Start(h);
  Write(h, Pattern(100, 5));
  EXPECT_EQ(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_WRITE_FAULT);
  EXPECT_FALSE(fs::exists(SpoolFile(id)));

  // Listening as a pipe's reader does, wherever the root lies.
  const int listener = win::ListenLocal(path);
  ASSERT_GE(listener, 0);
  Bytes received;
  std::thread reader([&] {
    // A job that never connects leaves nothing received, which the checks
    // below name.
    if (!win::Readable(listener, 60000)) return;
    int c = ::accept(listener, nullptr, nullptr);
    uint8_t chunk[4096];
    for (ssize_t n; (n = ::read(c, chunk, sizeof chunk)) > 0;) received.insert(received.end(), chunk, chunk + n);
    ::close(c);
  });
  const Bytes job = Pattern(300000, 6);
  id = Start(h);
  Write(h, job);
  EXPECT_NE(spl::EndDocPrinter(h), 0);
  reader.join();
  ::close(listener);
  EXPECT_EQ(received, job);
  EXPECT_FALSE(fs::exists(SpoolFile(id)));
}

TEST_F(Jobs, AJobCancelledInTheSpoolerFailsItsWritesAndIsNotPrinted) {
  for (uint32_t command : {spl::JOB_CONTROL_CANCEL, spl::JOB_CONTROL_DELETE}) {
    const uint32_t expected = command == spl::JOB_CONTROL_CANCEL ? spl::ERROR_OPERATION_ABORTED : spl::ERROR_CANCELLED;
    fs::remove(out_);
    spl::HANDLE writer = Open(u"Filed");
    spl::HANDLE queue = Open(u"FILED");  // the spooler's side: another handle
    const uint32_t id = Start(writer);
    Write(writer, Pattern(64, 7));

    spl::HANDLE other = Open(u"Local");
    EXPECT_EQ(spl::SetJobW(other, id, 0, nullptr, command), 0) << "not a job of that printer";
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(spl::SetJobW(queue, id, 1, nullptr, command), 0);
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_LEVEL);
    EXPECT_EQ(spl::SetJobW(queue, id, 0, nullptr, 4), 0) << "restarting is not offered";
    EXPECT_EQ(spl::SetJobW(queue, id + 1, 0, nullptr, command), 0);
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
    ASSERT_NE(spl::SetJobW(queue, id, 0, nullptr, command), 0);

    uint32_t written = 99;
    const Bytes more = Pattern(64, 8);
    EXPECT_EQ(spl::WritePrinter(writer, more.data(), 64, &written), 0);
    EXPECT_EQ(spl::GetLastError(), expected);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(spl::WritePrinter(writer, more.data(), 64, &written), 0) << "every later write fails";
    EXPECT_EQ(spl::EndDocPrinter(writer), 0) << "a cancelled job does not end as printed";
    EXPECT_EQ(spl::GetLastError(), expected);
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_FALSE(fs::exists(SpoolFile(id)));
    EXPECT_EQ(spl::SetJobW(queue, id, 0, nullptr, command), 0) << "the job is gone";
  }
}

TEST_F(Jobs, CallsOutOfOrderOrWithBadArgumentsSayWhy) {
  spl::HANDLE h = Open(u"Filed");
  uint32_t written = 0;
  const uint8_t byte = 1;
  EXPECT_EQ(spl::WritePrinter(h, &byte, 1, &written), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_SPL_NO_STARTDOC);
  EXPECT_EQ(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_SPL_NO_STARTDOC);

  spl::DOC_INFO_1W info{u"doc", nullptr, nullptr};
  EXPECT_EQ(spl::StartDocPrinterW(h, 2, reinterpret_cast<const uint8_t*>(&info)), 0u);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_LEVEL);
  EXPECT_EQ(spl::StartDocPrinterW(h, 1, nullptr), 0u);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Start(h, nullptr, u"NT EMF 1.003"), 0u);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_DATATYPE);
  EXPECT_EQ(Start(nullptr), 0u);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_HANDLE);

  ASSERT_NE(spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info)), 0u) << "no data type is RAW";
  EXPECT_EQ(Start(h, nullptr, u"raw"), 0u);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PRINTER_STATE);
  EXPECT_EQ(spl::WritePrinter(h, &byte, 1, nullptr), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(spl::WritePrinter(h, nullptr, 1, &written), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);

  ASSERT_EQ(spl::InjectFault("WritePrinter", spl::ERROR_WRITE_FAULT, 1), 0u);
  EXPECT_EQ(spl::WritePrinter(h, &byte, 1, &written), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_WRITE_FAULT);
  EXPECT_NE(spl::WritePrinter(h, &byte, 1, &written), 0) << "the fault fired once";
  EXPECT_NE(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(FileBytes(out_), Bytes{1});
}

TEST_F(Jobs, ClosingThePrinterDropsItsUnfinishedJob) {
  spl::HANDLE h = Open(u"Filed");
  const uint32_t id = Start(h);
  Write(h, Pattern(10, 9));
  Close(h);
  EXPECT_FALSE(fs::exists(SpoolFile(id)));
  EXPECT_FALSE(fs::exists(out_));
  uint32_t written = 0;
  EXPECT_EQ(spl::WritePrinter(h, "x", 1, &written), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_HANDLE);
}

TEST_F(Jobs, JobsOnTwoThreadsKeepTheirOwnBytes) {
  Add(u"Second", u"c:/second.prn");
  auto run = [](const char16_t* printer, uint8_t seed) {
    spl::HANDLE h = nullptr;
    ASSERT_NE(spl::OpenPrinterW(printer, &h, nullptr), 0);
    ASSERT_NE(Start(h), 0u);
    for (int i = 0; i < 200; ++i) Write(h, Pattern(1000, static_cast<uint8_t>(seed + i)));
    EXPECT_NE(spl::EndDocPrinter(h), 0);
    spl::ClosePrinter(h);
  };
  std::thread a(run, u"Filed", 1), b(run, u"Second", 101);
  a.join();
  b.join();
  for (auto [file, seed] : {std::pair{out_, 1}, std::pair{root() / "drives" / "c" / "second.prn", 101}}) {
    Bytes expected;
    for (int i = 0; i < 200; ++i) {
      const Bytes piece = Pattern(1000, static_cast<uint8_t>(seed + i));
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(FileBytes(file), expected);
  }
}

// Files that processes left when they died in a job go when the queue is
// next looked at or a job starts; those of live processes and running jobs
// stay.
TEST_F(Jobs, FilesLeftByDeadProcessesAreReclaimed) {
  const fs::path spool = win::SpoolDir();
  auto put = [](const fs::path& p) { ASSERT_TRUE(win::Ok(win::WriteFileAtomic(p, "x"))); };
  // A spill file whose only holder, a child, is killed; and one held here.
  const fs::path dead_spill = spool / "~cv00aa.TMP", live_spill = spool / "~cv00ab.TMP";
  const win::HFILE held = win::CreateOwnedFile(dead_spill.c_str());
  ASSERT_GT(held, 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::pause();
    ::_exit(0);
  }
  win::_lclose(held);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  const win::HFILE live = win::CreateOwnedFile(live_spill.c_str());
  ASSERT_GT(live, 0);
  // Render files name their process: one that has ended, and this one.
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const fs::path dead_render = spool / ("rendpipe-" + std::to_string(ended) + "-0x5a5a.spl");
  const fs::path live_render = spool / ("rendpipe-" + std::to_string(::getpid()) + "-0x5a5a.spl");
  put(dead_render);
  put(live_render);
  // The output document of a job that has ended, and of one that runs.
  spl::HANDLE h = Open(u"Local");
  const uint32_t running = Start(h);
  ASSERT_NE(running, 0u);
  const fs::path ended_output = spool / "jobs" / "9999.out";
  const fs::path running_output = spool / "jobs" / (std::to_string(running) + ".out");
  put(ended_output);
  put(running_output);

  uint32_t needed = 0, returned = 0;
  spl::EnumJobsW(h, 0, 10, 2, nullptr, 0, &needed, &returned);
  EXPECT_FALSE(fs::exists(dead_spill));
  EXPECT_FALSE(fs::exists(dead_render));
  EXPECT_FALSE(fs::exists(ended_output));
  for (const fs::path& p : {live_spill, live_render, running_output}) EXPECT_TRUE(fs::exists(p)) << p;

  // A job's start reclaims too.
  ASSERT_NE(spl::EndDocPrinter(h), 0);
  win::_lclose(live);
  EXPECT_NE(Start(h), 0u);
  EXPECT_FALSE(fs::exists(live_spill));
  EXPECT_FALSE(fs::exists(running_output));
  EXPECT_TRUE(fs::exists(live_render));
  fs::remove(live_render);
}

// A port whose disk fills as it takes the job (here the file-size limit,
// which is a process's: the job ends in a process of its own, which exits
// with 1 when the job failed as a full disk and left no file in the spool
// folder). That process runs this test afresh, with a root of its own, and
// exits without the fixture's clean-up: it removes that root itself.
TEST_F(Jobs, AJobItsPortsDiskCannotHoldFailsAsAFullDiskAndLeavesNoFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto full_disk = [this] {
    spl::HANDLE h = Open(u"Local");
    if (Start(h) == 0) {
      std::fprintf(stderr, "the job did not start\n");
      return 3;
    }
    Write(h, Pattern(300000, 3));
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    const rlimit small{100 << 10, was.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool ended = spl::EndDocPrinter(h) != 0;
    const uint32_t error = spl::GetLastError();
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::fprintf(stderr, "error %u\n", error);
    int code = !ended && error == spl::ERROR_DISK_FULL ? 1 : 0;
    for (const auto& e : fs::directory_iterator(win::SpoolDir() / "jobs"))
      if (e.path().extension() != "" && e.path().filename() != "next-id") {
        std::fprintf(stderr, "left behind: %s\n", e.path().c_str());
        code = 2;
      }
    return code;
  };
  const auto deliver = [&] {
    const int code = full_disk();
    TearDown();  // this process's root goes with it
    std::_Exit(code);
  };
  EXPECT_EXIT(deliver(), ::testing::ExitedWithCode(1), "error 112");
}

TEST_F(Jobs, FileNamesStayInTheRootUnlessATestAllowsNativePaths) {
  spl::HANDLE h = Open(u"Local");
  auto print = [&](const char16_t* output) {
    const uint32_t id = Start(h, output);
    if (id == 0) return false;
    Write(h, Pattern(20, 11));
    return spl::EndDocPrinter(h) != 0;
  };
  // A name without a drive, "/..." too, is on drive c; "." and ".." name
  // no file; a folder that is not there is not made.
  const fs::path c = root() / "drives" / "c";
  const std::string escape = "/brevant-escape-" + std::to_string(::getpid()) + ".prn";
  const struct {
    std::u16string output;
    fs::path lands;  // empty: refused
  } cases[] = {{u"C:\\out2.prn", c / "out2.prn"},
               {u"plain.prn", c / "plain.prn"},
               {win::FromUtf8(escape), c / escape.substr(1)},
               {u"E:\\sub\\..\\x.prn", {}},
               {u"1:\\x.prn", {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(win::ToUtf8(k.output));
    EXPECT_EQ(print(k.output.c_str()), !k.lands.empty());
    if (!k.lands.empty()) {
      EXPECT_EQ(FileBytes(k.lands), Pattern(20, 11));
    }
  }
  EXPECT_FALSE(fs::exists(escape));
  EXPECT_FALSE(print(u"C:\\no such folder\\x.prn"));
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_WRITE_FAULT);

  spl::AllowNativeOutputPaths(true);
  const fs::path native = root() / "native.prn";
  EXPECT_TRUE(print(win::FromUtf8(native.string()).c_str()));
  spl::AllowNativeOutputPaths(false);
  EXPECT_EQ(FileBytes(native), Pattern(20, 11));
  // Jobs and what they leave are the user's own.
  EXPECT_EQ(testing_support::OpenToOthers(root() / "drives"), std::vector<std::string>{});
  EXPECT_EQ(testing_support::OpenToOthers(root() / "spool"), std::vector<std::string>{});
}

TEST_F(Jobs, APortOfAnyLengthUnderALongRootTakesItsJobs) {
  // 217 characters, or more under a root already that deep.
  const size_t depth = root().string().size();
  const fs::path long_root = root() / std::string(std::max<size_t>(216, depth + 1) - depth, 'r');
  ::setenv("BREVANT_ROOT", long_root.c_str(), 1);
  const std::u16string port(259, u'\u00e9');
  Add(u"Long", port);
  spl::HANDLE h = Open(u"Long");
  const uint32_t id = Start(h);
  ASSERT_NE(id, 0u);
  Write(h, Pattern(40, 12));
  EXPECT_NE(spl::EndDocPrinter(h), 0) << spl::GetLastError();
  EXPECT_EQ(FileBytes(spl::SimulatedPrinterDir(port) / ("job-" + std::to_string(id) + ".prn")), Pattern(40, 12));
  Close(h);
  ::setenv("BREVANT_ROOT", root().c_str(), 1);
}

TEST_F(Jobs, ARawJobGoesThroughToAPrinterServingItsPortAndReadsItsDeviceIdBack) {
  spl::HANDLE h = Open(u"Local");
  ASSERT_NE(Start(h), 0u);
  uint8_t id[64];
  uint32_t read = 1;
  EXPECT_EQ(spl::ReadPrinter(h, id, sizeof id, &read), 0) << "no printer serves the port: nothing reads back";
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(read, 0u);
  ASSERT_NE(spl::EndDocPrinter(h), 0);

  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  device.SetDeviceId("MFG:Brevant;VSTATUS:$40001000,01000000,paper-out;");
  const uint32_t job = Start(h);
  ASSERT_NE(job, 0u);
  const Bytes first = Pattern(3000, 1), second = Pattern(2000, 2);
  Write(h, first);
  EXPECT_EQ(device.HostBytes(), first) << "the bytes reach the printer as they are written";
  // A printer that holds the job takes nothing: the write answers what it
  // took once the port stalls, and the device ID says why.
  par::Device::Script held;
  held.take_limit = 0;
  device.SetScript(held);
  uint32_t written = 1;
  ASSERT_NE(spl::WritePrinter(h, second.data(), static_cast<uint32_t>(second.size()), &written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(spl::PrinterSaysOfJob(job), u"") << "nobody asked the printer yet";
  ASSERT_NE(spl::ReadPrinter(h, id, sizeof id, &read), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(id), read), "MFG:Brevant;VSTATUS:$40001000,01000000,paper-out;");
  // The queue shows what the printer said of the job it holds, busy or at
  // fault, until it takes the job again.
  EXPECT_EQ(spl::PrinterSaysOfJob(job), u"paper-out");
  device.SetDeviceId("MFG:Brevant;VSTATUS:$00001000,02000000,busy,ok,ok,A1;");
  ASSERT_NE(spl::ReadPrinter(h, id, sizeof id, &read), 0);
  EXPECT_EQ(spl::PrinterSaysOfJob(job), u"busy");
  device.SetScript({});
  Write(h, second);
  EXPECT_EQ(spl::PrinterSaysOfJob(job), u"");
  ASSERT_NE(spl::EndDocPrinter(h), 0);
  Bytes all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(device.HostBytes(), all) << "each byte once";
  // The printer's side sees the close on its own thread.
  for (int k = 0; k < 2500 && device.open_handles() != 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(device.open_handles(), 0) << "the job's end closes the port";
  EXPECT_FALSE(fs::exists(spl::SimulatedPrinterDir(u"LPT1:") / ("job-" + std::to_string(job) + ".prn")))
      << "the printed job is not handed on";
  EXPECT_FALSE(fs::exists(SpoolFile(job)));
}

// A job cut short never ends as printed: a printer switched off while it
// has part of the job, and a job its writer gives up, each answer their
// cause at the job's end and hand nothing on.
TEST_F(Jobs, AJobCutShortEndsWithItsCause) {
  spl::HANDLE h = Open(u"Local");
  const fs::path printed = spl::SimulatedPrinterDir(u"LPT1:");
  const Bytes more = Pattern(100, 2);
  uint32_t written = 1;
  {
    auto device = std::make_unique<par::Device>("LPT1");
    ASSERT_TRUE(device->valid());
    const uint32_t job = Start(h);
    ASSERT_NE(job, 0u);
    Write(h, Pattern(100, 1));
    EXPECT_EQ(device->HostBytes(), Pattern(100, 1));
    device.reset();  // the printer goes away
    EXPECT_EQ(spl::WritePrinter(h, more.data(), 100, &written), 0);
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_DEV_NOT_EXIST);
    EXPECT_EQ(spl::WritePrinter(h, more.data(), 100, &written), 0) << "the rest is lost too";
    EXPECT_EQ(spl::EndDocPrinter(h), 0);
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_DEV_NOT_EXIST);
    EXPECT_FALSE(fs::exists(SpoolFile(job)));
    EXPECT_FALSE(fs::exists(printed / ("job-" + std::to_string(job) + ".prn")));
  }
  const uint32_t job = Start(h);
  ASSERT_NE(job, 0u);
  Write(h, Pattern(100, 3));
  ASSERT_NE(spl::AbortPrinter(h), 0);
  EXPECT_EQ(spl::WritePrinter(h, more.data(), 100, &written), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_OPERATION_ABORTED);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_PRINT_CANCELLED);
  EXPECT_FALSE(fs::exists(SpoolFile(job)));
  EXPECT_FALSE(fs::exists(printed / ("job-" + std::to_string(job) + ".prn")));
  EXPECT_EQ(spl::AbortPrinter(h), 0) << "no document";
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_SPL_NO_STARTDOC);

  // A writer that gives the job up for a time-out says so; the first cause
  // holds against the abort that follows it.
  ASSERT_NE(Start(h), 0u);
  EXPECT_EQ(spl::AbortPrinterWithError(h, 0), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
  ASSERT_NE(spl::AbortPrinterWithError(h, spl::ERROR_TIMEOUT), 0);
  ASSERT_NE(spl::AbortPrinter(h), 0);
  EXPECT_EQ(spl::WritePrinter(h, more.data(), 100, &written), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_TIMEOUT);
  EXPECT_EQ(spl::EndDocPrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_TIMEOUT);
}

}  // namespace
