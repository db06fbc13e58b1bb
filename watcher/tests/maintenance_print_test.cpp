// The test page end to end: the sequence starts a real WATCHTSK, whose
// engine prints the model's canned test page through the spooler to the
// simulated printer's port, and the task's end report reaches the status
// dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "monitor/monitor.h"
#include "platform/printer/page_builder.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/window.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"

namespace {

PrinterContext* g_context = nullptr;
int g_reports = 0;

ui::LRESULT StatusProc(ui::HWND h, ui::UINT m, ui::WPARAM w, ui::LPARAM l) {
  if (m == ui::WM_USER + 32 && g_context) {
    ++g_reports;
    g_context->controlTask = 0;
    return 1;
  }
  return ui::DefWindowProcW(h, m, w, l);
}

class MaintenancePrint : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    const std::u16string model = u"CV Brevant B87 Printer";
    std::vector<uint8_t> data;
    for (char16_t ch : model + u'\0') data.push_back(static_cast<uint8_t>(ch)), data.push_back(uint8_t(ch >> 8));
    ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant", {}, {{u"Printer Model Name", spl::REG_SZ, data}}}), 0u);
    Monitor::MonInit(nullptr);
    ui::WNDCLASSW wc;
    wc.lpfnWndProc = &StatusProc;
    wc.lpszClassName = u"StatusStandIn";
    ui::RegisterClassW(&wc);
    status = ui::CreateWindowExW(0, u"StatusStandIn", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    g_context = &context;
    g_reports = 0;
  }
  void TearDown() override {
    g_context = nullptr;
    ui::DestroyWindow(status);
    ui::UnregisterClassW(u"StatusStandIn", nullptr);
    context.Destroy();
    Monitor::MonDeInit();
    RootTest::TearDown();
  }
  PrinterContext context;
  ui::HWND status = nullptr;
};

TEST_F(MaintenancePrint, TheTestPageComesFromWatchtskAndItsEndIsReported) {
  context.Attach(u"Office", u"LPT1:");
  MaintenanceModel model;
  model.resourceFile = u"CVB87RES.DLL";
  model.modelName = u"CV Brevant B87 Printer";
  model.testPageBase = 130;
  MaintenanceSequences s(context, model, status, nullptr);
  s.hooks().dialog = [](SequenceKind, const SequenceRun&) { return 1u; };
  s.hooks().wait = [](uint32_t) {};
  ASSERT_TRUE(s.Run(kCmdTestPage));
  EXPECT_EQ(g_reports, 1);
  EXPECT_EQ(context.controlTask, 0u);
  // What reached the printer's port: one page of the canned stream.
  const auto port = win::NamedObjectPath("printer", u"lpt1");
  std::vector<std::filesystem::path> jobs;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(port, ec)) jobs.push_back(f.path());
  ASSERT_EQ(jobs.size(), 1u);
  const auto bytes = win::ReadFile(jobs[0]);
  ASSERT_TRUE(bytes.has_value());
  const printer::PrintRun run =
      printer::PrintStream(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), {});
  EXPECT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_GT(run.pages[0].sweeps, 0u);
  EXPECT_GT(run.pages[0].planes[0].CountDots(), 0u);
}

}  // namespace
