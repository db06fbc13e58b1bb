// The maintenance dialogs: each ends with its commands, the alignment choice
// keeps its rules, a missing template shows nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "monitor/monitor.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "watcher/lib/embedded_resources.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/sequence_dialog.h"

namespace {

// RunSequenceDialog returns only when its dialog has ended, so these tests script their input
// beforehand and check most things from inside the running dialog. `run` points to `context`,
// where the dialog leaves its choices and its window handle.
class SequenceDialogs : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetProgramResources(watcher::EmbeddedResources())));
    Monitor::MonInit(nullptr);
    run.context = &context;
  }
  // A script that never ran is removed first, so that it cannot act on a dialog of a later test.
  void TearDown() override {
    ui::test::ClearScript();
    Monitor::MonDeInit();
    RootTest::TearDown();
  }
  // Runs the dialog; `act` runs once it is up, with the dialog.
  template <typename Act>
  uint32_t Run(SequenceKind kind, Act act) {
    // The script has to be queued before the dialog starts, because the call below blocks. `act`
    // must end the dialog, or Run does not come back.
    ui::test::WhenIdle([act] {
      ui::HWND dlg = ui::test::ModalDialog();
      ASSERT_NE(dlg, nullptr);
      act(dlg);
    });
    return RunSequenceDialog(kind, nullptr, run);
  }
  // Nothing is compared with the picture; the test fails only when it cannot be written.
  static void Snapshot(ui::HWND dlg, const char* name) {
    const auto png = testing_support::TestBinDir() / "snapshots" / (std::string("watcher_") + name + ".png");
    std::filesystem::create_directories(png.parent_path());
    EXPECT_EQ(ui::SnapshotWindow(dlg, png), win::Status::Ok);
  }

  PrinterContext context;
  SequenceRun run;
};

TEST_F(SequenceDialogs, EachDialogEndsWithItsCommands) {
  // The loop takes its commands from the table itself, so a kind added before Count is tested
  // without a change here.
  for (size_t k = 0; k < static_cast<size_t>(SequenceKind::Count); ++k) {
    const auto kind = static_cast<SequenceKind>(k);
    const SequenceEntry& e = SequenceTableEntry(kind);
    for (int command : e.end_commands) {
      if (command == 53) continue;  // Help opens a help topic: the link test's business
      SCOPED_TRACE(testing::Message() << "template " << e.templ << " command " << command);
      const bool choice = e.templ == 172 || e.templ == 174;
      ui::HWND seen = nullptr;
      const uint32_t result = Run(kind, [&, command, choice](ui::HWND dlg) {
        seen = dlg;
        EXPECT_EQ(context.sequenceDialog, dlg);
        // The alignment choice refuses 955 until its groups are chosen, so one button of each is
        // pressed first: the middle ids of 1410 to 1420 (Y), 1421 to 1431 (X) and 1432 to 1442
        // (Z).
        if (choice && command == 955)
          for (int radio : {1415, 1426, 1437}) ui::test::PressDlgItem(dlg, radio);
        ui::test::PressDlgItem(dlg, command);
      });
      EXPECT_EQ(result, static_cast<uint32_t>(command));
      // This proves that the script ran, since its own checks would otherwise be skipped without a
      // failure.
      EXPECT_NE(seen, nullptr);
      // The handle is valid only while the dialog is up; left set, it would name a destroyed
      // window.
      EXPECT_EQ(context.sequenceDialog, nullptr);
    }
  }
}

TEST_F(SequenceDialogs, StringsFillCaptionTextAndButton) {
  Run(SequenceKind::TestPage, [](ui::HWND dlg) {
    char16_t text[256];
    ui::GetWindowTextW(dlg, text, 256);
    EXPECT_EQ(std::u16string(text), u"Print a Test Page");
    ui::GetDlgItemTextW(dlg, 1, text, 256);
    EXPECT_EQ(std::u16string(text), u"Print");
    ui::GetDlgItemTextW(dlg, 841, text, 256);
    EXPECT_NE(std::u16string(text).find(u"test page"), std::u16string::npos);
    Snapshot(dlg, "test_page");
    ui::test::PressDlgItem(dlg, 2);
  });
  run.caption = u"Printer Identity";
  run.text = u"Maker: CV\nModel: B87\n";
  Run(SequenceKind::Message, [](ui::HWND dlg) {
    char16_t text[256];
    ui::GetDlgItemTextW(dlg, 842, text, 256);
    EXPECT_EQ(std::u16string(text), u"Maker: CV\nModel: B87\n");
    ui::GetWindowTextW(dlg, text, 256);
    EXPECT_EQ(std::u16string(text), u"Printer Identity");
    ui::test::PressDlgItem(dlg, 1);
  });
  // Each entry becomes one row of list box 831, hence the count of 3.
  run.lines = {u"Port: LPT1:", u"Cable: Passed", u"Port mode: Standard"};
  Run(SequenceKind::CablePassed, [](ui::HWND dlg) {
    EXPECT_EQ(ui::SendDlgItemMessageW(dlg, 831, ui::LB_GETCOUNT, 0, 0), 3);
    Snapshot(dlg, "cable_passed");
    ui::test::PressDlgItem(dlg, 1);
  });
  Run(SequenceKind::CleanStart, [](ui::HWND dlg) {
    Snapshot(dlg, "clean_start");
    ui::test::PressDlgItem(dlg, 2);
  });
}

// The window's close command ends a dialog with 2; the alignment choice
// takes OK only with every group chosen and closes only once the first
// two are.
TEST_F(SequenceDialogs, CloseAndTheAlignmentChoiceRules) {
  EXPECT_EQ(Run(SequenceKind::CleanStep2, [](ui::HWND dlg) { ui::test::Close(dlg); }), 2u);

  const uint32_t result = Run(SequenceKind::AlignChoiceZ, [this](ui::HWND dlg) {
    // With nothing chosen, neither the close command nor 955 may end the dialog. If one did, the
    // presses that follow would have no window to go to.
    ui::test::Close(dlg);
    ui::test::PressDlgItem(dlg, 955);
    EXPECT_TRUE(ui::IsWindow(dlg)) << "nothing chosen yet";
    ui::test::PressDlgItem(dlg, 1410);  // Y -60
    ui::test::PressDlgItem(dlg, 1431);  // X +60
    ui::test::PressDlgItem(dlg, 955);
    EXPECT_TRUE(ui::IsWindow(dlg)) << "the third group is shown and not chosen";
    ui::test::PressDlgItem(dlg, 1433);  // Z -4
    EXPECT_EQ(context.alignY, -60);
    EXPECT_EQ(context.alignX, 60);
    EXPECT_EQ(context.alignZ, -4);
    Snapshot(dlg, "alignment_choice");
    // The last ids of the X and Z groups; a command either side of the three
    // groups chooses nothing.
    const struct {
      int id;
      bool item;
      int x, z;
    } ends[] = {{1432, true, 60, -5}, {1442, true, 60, 5}, {1409, false, 60, 5}, {1443, false, 60, 5}};
    // The rows build on each other: 1442 sets Z to 5, and the two ids outside the groups must
    // leave that 5 as it is. Those two are sent as bare WM_COMMAND messages, not as button
    // presses.
    for (const auto& e : ends) {
      if (e.item) ui::test::PressDlgItem(dlg, e.id);
      else ui::SendMessageW(dlg, ui::WM_COMMAND, static_cast<ui::WPARAM>(e.id), 0);
      EXPECT_EQ(context.alignY, -60) << e.id;
      EXPECT_EQ(context.alignX, e.x) << e.id;
      EXPECT_EQ(context.alignZ, e.z) << e.id;
    }
    ui::test::PressDlgItem(dlg, 955);
  });
  EXPECT_EQ(result, 955u);

  // The first run left both values chosen. With these two the dialog starts unchosen again: after
  // Y alone is pressed, X is still -959 and the close is refused.
  context.alignX = -959;
  context.alignY = -951;
  EXPECT_EQ(Run(SequenceKind::AlignChoice,
                [this](ui::HWND dlg) {
                  ui::test::PressDlgItem(dlg, 1420);
                  ui::test::Close(dlg);
                  EXPECT_TRUE(ui::IsWindow(dlg)) << "X is not chosen";
                  // 1420 and 1421 are neighbours in different groups: the first is Y +60, the
                  // second X -60. Now that both are chosen, the close is accepted and gives 2.
                  ui::test::PressDlgItem(dlg, 1421);
                  EXPECT_EQ(context.alignY, 60);
                  EXPECT_EQ(context.alignX, -60);
                  ui::test::Close(dlg);
                }),
            2u);
}

TEST_F(SequenceDialogs, AMissingTemplateAnswersFFFFAndShowsNothing) {
  // The monitor is stopped and started again around the removal, so that it cannot go on using
  // what it loaded in SetUp.
  Monitor::MonDeInit();
  std::filesystem::remove(win::DriversDir() / "respack.res");
  Monitor::MonInit(nullptr);
  bool shown = false;
  ui::test::WhenIdle([&] { shown = ui::test::ModalDialog() != nullptr; });
  EXPECT_EQ(RunSequenceDialog(SequenceKind::CleanStart, nullptr, run), kNoTemplate);
  EXPECT_FALSE(shown);
  // Without a dialog the script may still be queued, and it refers to the local `shown`, so it has
  // to go before this function returns.
  ui::test::ClearScript();
}

}  // namespace
