// The test page end to end: the sequence starts a real WATCHTSK, whose
// engine prints the model's canned test page through the spooler to the
// simulated printer's port, and the task's end report reaches the status
// dialog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "platform/printer/page_builder.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/window.h"
#include "platform/win/file_util.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/sequence_dialog.h"
#include "watcher/tests/status_stand_in.h"

namespace {

class MaintenancePrint : public testing_support::RootTest {
 protected:
  virtual std::u16string Model() const { return u"CV Brevant B87 Printer"; }
  void SetUp() override {
    RootTest::SetUp();
    const std::u16string model = Model();
    std::vector<uint8_t> data;
    for (char16_t ch : model + u'\0') data.push_back(static_cast<uint8_t>(ch)), data.push_back(uint8_t(ch >> 8));
    ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant", {}, {{u"Printer Model Name", spl::REG_SZ, data}}}), 0u);
    Monitor::MonInit(nullptr);
    stand_in = std::make_unique<watchertest::StatusStandIn>(&context);
    status = stand_in->window();
  }
  void TearDown() override {
    stand_in.reset();
    context.Destroy();
    Monitor::MonDeInit();
    RootTest::TearDown();
  }
  PrinterContext context;
  std::unique_ptr<watchertest::StatusStandIn> stand_in;
  ui::HWND status = nullptr;
};

// The jobs that reached the simulated printer's port, oldest first, each
// read back as the printer prints it.
std::vector<printer::PrintRun> PortJobs() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(win::NamedObjectPath("printer", u"lpt1"), ec))
    files.push_back(f.path());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b) ||
           (std::filesystem::last_write_time(a) == std::filesystem::last_write_time(b) && a < b);
  });
  std::vector<printer::PrintRun> runs;
  for (const auto& f : files) {
    const auto bytes = win::ReadFile(f);
    runs.push_back(bytes ? printer::PrintStream(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), {})
                         : printer::PrintRun{});
    std::filesystem::remove(f);
  }
  return runs;
}

// This process's standard output goes to a file while it lives: WATCHTSK,
// which keeps the monitor's streams, writes there.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::filesystem::path& file) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << file;
    if (fd < 0) return;
    EXPECT_EQ(::dup2(fd, 1), 1);
    ::close(fd);
  }
  ~StdoutToFile() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    EXPECT_EQ(::dup2(saved_, 1), 1);
    ::close(saved_);
  }
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;

 private:
  int saved_ = -1;
};

TEST_F(MaintenancePrint, TheTestPageComesFromWatchtskOnTheDefaultPaperAndItsEndIsReported) {
  context.Attach(u"Office", u"LPT1:");
  MaintenanceModel model;
  model.resourceFile = u"CVB87RES.DLL";
  model.modelName = u"CV Brevant B87 Printer";
  model.testPageBase = 130;
  MaintenanceSequences s(context, model, status, nullptr);
  s.hooks().dialog = [](SequenceKind, const SequenceRun&) { return 1u; };
  s.hooks().wait = [](uint32_t) {};
  // Letter is the default paper until the user chooses A4 ("9").
  int32_t widths[2] = {};
  for (int a4 = 0; a4 < 2; ++a4) {
    SCOPED_TRACE(a4 ? "A4" : "Letter");
    if (a4)
      win::Registry::SetValue(u"HKEY_CURRENT_USER", u"Control Panel\\International", u"iPaperSize",
                              win::RegValue::Text(u"9"));
    const std::filesystem::path said = root() / "watchtsk.out";
    {
      StdoutToFile to(said);
      ASSERT_TRUE(s.Run(kCmdTestPage));
    }
    // No printer serves the port: the page is kept for it, and the task
    // says where on the monitor's terminal.
    EXPECT_NE(win::ReadFile(said).value_or("").find(
                  "watchtsk: the status monitor's printout for \"Office\" (job " + std::to_string(1 + a4) +
                  ") did not print: no printer served its port LPT1:, so its command stream is kept as " +
                  (win::NamedObjectPath("printer", u"lpt1") / ("job-" + std::to_string(1 + a4) + ".prn")).string()),
              std::string::npos)
        << win::ReadFile(said).value_or("");
    EXPECT_EQ(watchertest::StatusStandIn::Reports(), 1 + a4);
    EXPECT_EQ(context.controlTask, 0u);
    // What reached the printer's port: one page of the canned stream.
    const std::vector<printer::PrintRun> jobs = PortJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].ok()) << jobs[0].error;
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    EXPECT_GT(jobs[0].pages[0].sweeps, 0u);
    EXPECT_GT(jobs[0].pages[0].planes[0].CountDots(), 0u);
    widths[a4] = jobs[0].pages[0].planes[0].width;
  }
  // The page's bars run across the printable width of its paper.
  EXPECT_GT(widths[0], widths[1]) << "a Letter page is wider than an A4 page";
}

class AlignmentPrint : public MaintenancePrint {
 protected:
  std::u16string Model() const override { return u"CV Brevant C12 Printer"; }
  // Alignment variant B with the engine's own pages; the choice dialog picks
  // the given ids. The trace of dialogs and errors.
  std::vector<std::string> Align(int y_choice, int x_choice) {
    MaintenanceModel model;
    model.resourceFile = u"CVC12RES.DLL";
    model.modelName = Model();
    model.alignVariant = 3;
    MaintenanceSequences s(context, model, status, nullptr);
    std::vector<std::string> trace;
    s.hooks().dialog = [&](SequenceKind kind, const SequenceRun&) {
      trace.push_back("dlg" + std::to_string(SequenceTableEntry(kind).templ));
      if (kind == SequenceKind::AlignStart) return 1409u;
      if (kind != SequenceKind::AlignChoice) return 1u;
      context.alignY = 12 * y_choice - 16980;
      context.alignX = 12 * x_choice - 17112;
      return 955u;
    };
    s.hooks().error = [&](uint16_t line) { trace.push_back("error" + std::to_string(line)); };
    context.lockObtained = 1;
    s.Run(kCmdAlign);
    return trace;
  }
};

TEST_F(AlignmentPrint, VariantBPrintsBothPagesWithTheChosenOffsetsBetween) {
  context.Attach(u"Office", u"LPT1:");
  ASSERT_TRUE(context.OpenEngineLink());
  const std::vector<std::string> done = {"dlg171", "dlg172", "dlg173"};
  EXPECT_EQ(Align(1415, 1426), done);  // offsets 0, 0
  std::vector<printer::PrintRun> centred = PortJobs();
  EXPECT_EQ(Align(1410, 1431), done);  // Y -60, X 60
  std::vector<printer::PrintRun> moved = PortJobs();
  // Each run: the first page, the chosen offsets, the second page.
  for (const auto* runs : {&centred, &moved}) {
    ASSERT_EQ(runs->size(), 3u);
    for (size_t i : {0, 2}) {
      EXPECT_TRUE((*runs)[i].ok()) << (*runs)[i].error;
      ASSERT_EQ((*runs)[i].pages.size(), 1u);
      EXPECT_GT((*runs)[i].pages[0].sweeps, 0u);
    }
    EXPECT_TRUE((*runs)[1].pages.empty());
  }
  const auto said = [](const printer::PrintRun& r, const std::string& text) {
    return std::any_of(r.text.begin(), r.text.end(), [&](const std::string& t) { return t.find(text) != t.npos; });
  };
  EXPECT_TRUE(said(centred[1], "pen alignment 0, 0"));
  EXPECT_TRUE(said(moved[1], "pen alignment -5, 5"));  // 60 dots are 5 steps of 12
  // The first page is the same whatever offsets the user chose.
  const printer::InkPlane& a = centred[0].pages[0].planes[0];
  const printer::InkPlane& b = moved[0].pages[0].planes[0];
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  std::vector<uint8_t> row_a(a.Stride()), row_b(b.Stride());
  for (int32_t y = 0; y < a.height; ++y) {
    a.CopyRow(y, row_a.data(), row_a.size());
    b.CopyRow(y, row_b.data(), row_b.size());
    ASSERT_EQ(row_a, row_b) << "row " << y;
  }
}

}  // namespace
