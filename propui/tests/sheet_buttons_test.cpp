// The Setup page's buttons: Defaults reverts the page and brings the sheet
// up to date; the high-resolution button runs its choice.
#include "platform/ui/help_viewer.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "propui/capabilities_dll.h"
#include "propui/sheet_buttons.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// The page is given pointers to the capabilities and the settings, so it is declared after them
// and destroyed before them.
class SheetButtonsTest : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    // The base SetUp must have run first, as it adds the printer "Office" on LPT1: that is opened
    // here.
    ASSERT_EQ(caps.OpenCapabilities(u"Office", u"LPT1:"), 1);
    ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui), win::Status::Ok);
    page.UseCapabilities(&caps);
    page.UseInstance(propui);
    page.UseSettings(&settings);
  }
  void TearDown() override {
    // The page is closed while the module it was given as its instance is still loaded; the base
    // class resets the shared state last.
    page.Close();
    win::Module::Free(propui);
    PropuiTest::TearDown();
  }
  CapabilitiesDll caps;
  win::Module* propui = nullptr;
  SHEETSETTINGS settings{};
  PageDialog page{187};
};

TEST_F(SheetButtonsTest, DefaultsRevertsThePageAndUpdates) {
  CheckBox collate;
  RevertUpdateButton defaults;
  collate.Setup(&page, 187, 9440, 310, 0, 1, 1);
  defaults.Setup(&page, 187, 9122, 241, 0, 1, 1);
  // The initial value is the one the Defaults button goes back to; the next line moves the box
  // away from it so that the revert shows.
  collate.SetInitialValue(0);
  collate.SetValue(1);
  ASSERT_TRUE(page.Open());
  EXPECT_EQ(ui::SendMessageW(page.Item(310), ui::BM_GETCHECK, 0, 0), 1);
  ui::test::Click(page.Item(241), 2, 2);
  EXPECT_EQ(collate.GetValue(), 0);
  EXPECT_EQ(ui::SendMessageW(page.Item(310), ui::BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(page.updates, 1);
}

// The cases run in order on one settings record whose flag starts at 0: choosing 6054 with OK
// makes it 1, Cancel leaves it at 1, and 6053 with OK returns it to 0.
TEST_F(SheetButtonsTest, HighResolutionChoiceIsAChangeOnlyWhenItChanges) {
  HighResButton button;
  button.Setup(&page, 187, 9015, 373, 0, 1, 1);
  ASSERT_TRUE(page.Open());
  const struct {
    int caption, button;
    uint32_t after;
    int changes;
  } cases[] = {{6054, ui::IDOK, 1, 1}, {6054, ui::IDCANCEL, 1, 0}, {6053, ui::IDOK, 0, 1}};
  for (const auto& c : cases) {
    // The page's counter runs on through the cases, so each one compares the difference.
    const int before = page.changes;
    // The answer is queued before the click, because the click opens a modal dialog and comes back
    // only once that is closed.
    ui::test::WhenIdle([&] {
      ui::HWND w = ui::test::ModalDialog();
      ui::SendMessageW(ui::GetDlgItem(w, c.caption), ui::WM_CHAR, u' ', 0);
      ui::test::PressDlgItem(w, c.button);
    });
    ui::test::Click(page.Item(373), 2, 2);
    EXPECT_EQ(settings.HighResFlag, c.after) << c.caption << " " << c.button;
    EXPECT_EQ(page.changes - before, c.changes) << c.caption << " " << c.button;
    // Whichever way the dialog ends, the focus must be back on the button.
    EXPECT_EQ(ui::GetFocus(), page.Item(373));
  }
}

TEST_F(SheetButtonsTest, LinkPictureRunsTheProgramLink) {
  LinkImageCtrl link;
  link.Setup(&page, 187, 9126, 5820, 0, 1, 1, 5821);
  settings.ProgramNumber = 10;  // the first help file's topic 10
  ASSERT_TRUE(page.Open());
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(5820)));
  // The recorded calls are compared with their count before the click, so earlier entries do not
  // matter.
  const size_t before = ui::RecordedHelpCalls().size();
  ui::test::Click(page.Item(5820), 2, 2);
  EXPECT_EQ(ui::RecordedHelpCalls().size(), before + 1);
}

}  // namespace
