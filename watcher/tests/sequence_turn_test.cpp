// A maintenance sequence asked for while another writer holds the port (a
// job that prints): its printout waits for the port's turn on the monitor's
// own thread with the windows running, so the status dialog's timer fires,
// it repaints and its Cancel works meanwhile; the printout prints once the
// port is free, or the sequence ends where the user cancelled it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/parport/device.h"
#include "platform/printer/port_printer.h"
#include "platform/spooler/port_turn.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/sequence_dialog.h"
#include "watcher/tests/remote_job_fixture.h"

namespace {

// What happens while the cleaning waits for the port.
enum class Then { kPortFreed, kCancelPressed };

struct TurnRun {
  const char* name;
  Then then;
};

const TurnRun kTurnRuns[] = {{"the_port_is_freed", Then::kPortFreed}, {"cancel_is_pressed", Then::kCancelPressed}};

// The status dialog as the test watches it: its ticks and owner-drawn
// items while the sequence runs, and the sequence's end.
struct Watch {
  ui::WNDPROC proc = nullptr;
  const MaintenanceSequences* sequences = nullptr;
  int ticks = 0, draws = 0, ended = 0;
  std::function<void()> on_tick;  // each tick while the sequence runs
};
Watch& Watched() {
  static Watch watch;
  return watch;
}

ui::LRESULT WatchProc(ui::HWND w, ui::UINT m, ui::WPARAM wp, ui::LPARAM lp) {
  Watch& watch = Watched();
  const bool running = watch.sequences && watch.sequences->Running();
  if (running && m == ui::WM_DRAWITEM) ++watch.draws;
  const ui::LRESULT result = ui::CallWindowProcW(watch.proc, w, m, wp, lp);
  if (running && m == ui::WM_TIMER && wp == kTickTimerId) {
    ++watch.ticks;
    if (watch.on_tick) watch.on_tick();
  }
  if (m == ui::WM_COMMAND && ui::LOWORD(wp) == kCmdClean && !running) ++watch.ended;
  return result;
}

class SequenceTurn : public watchertest::RemoteJobTest, public testing::WithParamInterface<TurnRun> {};

TEST_P(SequenceTurn, ACleaningAskedWhileAnotherWriterHoldsThePortLeavesTheMonitorRunning) {
  const TurnRun& run = GetParam();
  par::Device port("LPT1");
  ASSERT_TRUE(port.valid());
  printer::PortPrinter printer(port, {});
  MaintenanceModel model;
  model.resourceFile = u"CVB87RES.DLL";
  model.modelName = u"CV Brevant B87 Printer";
  model.cleanVariant = 1;
  MaintenanceSequences sequences(context, model, dialog, nullptr);
  std::vector<std::string> trace;
  sequences.hooks().dialog = [&](SequenceKind kind, const SequenceRun&) {
    trace.push_back("dlg" + std::to_string(SequenceTableEntry(kind).templ));
    switch (kind) {
      case SequenceKind::CleanStart: return 1400u;
      case SequenceKind::CleanStep2: return 1401u;
      case SequenceKind::CleanStep3: return 1402u;
      default: return 2u;
    }
  };
  sequences.hooks().error = [&](uint16_t line) { trace.push_back("error" + std::to_string(line)); };
  setup.sequences = &sequences;

  // Another writer holds the port.
  uint32_t error = 0;
  std::shared_ptr<spl::PortTurn> holder = spl::PortTurn::Wait(u"LPT1:", "a job of another program", 0, nullptr, &error);
  ASSERT_NE(holder, nullptr) << error;

  Watch& watch = Watched();
  watch = {};
  watch.sequences = &sequences;
  watch.proc = reinterpret_cast<ui::WNDPROC>(
      ui::SetWindowLongPtrW(dialog, ui::GWLP_WNDPROC, reinterpret_cast<ui::LONG_PTR>(&WatchProc)));
  ui::ShowWindow(dialog, ui::SW_SHOW);
  ASSERT_NE(ui::SetTimer(dialog, kTickTimerId, 30, nullptr), 0u);
  size_t bytes_while_waiting = 0;
  bool acted = false;
  watch.on_tick = [&] {
    // A second cleaning asked meanwhile is refused: one sequence at a time.
    if (watch.ticks == 1) ui::PostMessageW(dialog, ui::WM_COMMAND, kCmdClean, 0);
    if (acted || watch.ticks < 4 || watch.draws == 0) return;
    acted = true;
    bytes_while_waiting = port.HostBytes().size();
    if (run.then == Then::kPortFreed) holder.reset();
    else ui::SendMessageW(dialog, ui::WM_COMMAND, 919, 0);  // Cancel
  };

  ui::PostMessageW(dialog, ui::WM_COMMAND, kCmdClean, 0);
  EXPECT_TRUE(PumpUntil([&] { return watch.ended >= 1; }));
  ui::KillTimer(dialog, kTickTimerId);
  ui::SetWindowLongPtrW(dialog, ui::GWLP_WNDPROC, reinterpret_cast<ui::LONG_PTR>(watch.proc));
  watch.sequences = nullptr;
  setup.sequences = nullptr;

  EXPECT_TRUE(acted) << "the monitor ticked " << watch.ticks << " times and drew " << watch.draws
                     << " items while the cleaning waited";
  EXPECT_EQ(bytes_while_waiting, 0u) << "nothing reached the printer while another writer held the port";
  if (run.then == Then::kPortFreed) {
    EXPECT_EQ(trace, (std::vector<std::string>{"dlg164", "dlg165", "dlg166", "dlg167"}));
    // Each of the three steps is a printout of its own.
    EXPECT_TRUE(PumpUntil([&] { return printer.jobs_ended() == 3; })) << printer.jobs_ended();
    EXPECT_GT(port.HostBytes().size(), 0u);
  } else {
    // The cancelled step ends the cleaning; its end is sent and shows no error.
    EXPECT_EQ(trace, std::vector<std::string>{"dlg164"});
    EXPECT_EQ(port.HostBytes().size(), 0u);
    EXPECT_EQ(printer.jobs_ended(), 0u);
  }
  EXPECT_EQ(context.sequence, 0u) << "the command's end";
}

INSTANTIATE_TEST_SUITE_P(Runs, SequenceTurn, testing::ValuesIn(kTurnRuns),
                         [](const testing::TestParamInfo<TurnRun>& info) { return std::string(info.param.name); });

}  // namespace
