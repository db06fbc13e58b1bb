// Monitor clients, the error dialog in its modal and modeless forms, and
// statuses shown through TlxHandleError.
#include "monitor/mon_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "comsvc/cis_store.h"
#include "monitor/monitor.h"
#include "monitor/tests/dialog_test_support.h"
#include "monitor/tlx_error.h"
#include "platform/ui/menu.h"
#include "platform/ui/snapshot.h"
#include "platform/win/module.h"
#include "platform/win/resource_file.h"

namespace {

using namespace ui;
using namespace dlg_test;

// Each test holds one counted use of the client "ErrorTest". Clients are shared by name, so a test
// that asks for that name again gets this same record and raises its count.
class MonErrorTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    client_ = Monitor::MonUseMonitor(u"ErrorTest");
    ASSERT_NE(client_, nullptr);
  }
  void TearDown() override {
    // MonFreeMonitor answers the uses left, so the loop also gives back uses a failed test still
    // held. It ends at 0, which is the answer for a null client too, so a SetUp that got no client
    // does not hang here.
    while (Monitor::MonFreeMonitor(client_) > 0) {
    }
    DialogTest::TearDown();
  }
  MonitorClient client_ = nullptr;
};

// The buttons the dialog made, left to right.
std::vector<int> ButtonRow(HWND dlg) {
  // Pairs of left edge and id, so the sort orders by position first. Edges 200, 20 and 110 for ids
  // 53, 4 and 2 come out as 4, 2, 53.
  std::vector<std::pair<LONG, int>> found;
  // GetWindow walks the children in z-order, which says nothing about where they stand; the sort
  // below supplies the left-to-right order.
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    // Id 13 is the placeholder the row is laid out from, not a button of the set. IsWindowVisible
    // also asks the parents, so a hidden dialog would give an empty row.
    if (id == 13 || !IsWindowVisible(c)) continue;
    // A class name longer than 15 characters is cut to fit, and a cut name cannot equal "Button".
    char16_t cls[16];
    GetClassNameW(c, cls, 16);
    if (std::u16string(cls) == u"Button") found.push_back({ItemRect(dlg, id).left, id});
  }
  std::sort(found.begin(), found.end());
  std::vector<int> ids;
  for (auto& f : found) ids.push_back(f.second);
  return ids;
}

// ---- clients -----------------------------------------------------------------

TEST_F(MonErrorTest, ClientsAreSharedByNameAndCountedToTheLastRelease) {
  MonitorClient a = Monitor::MonUseMonitor(u"Status monitor");
  MonitorClient b = Monitor::MonUseMonitor(u"STATUS MONITOR");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b) << "names match without case";
  EXPECT_NE(a, client_);
  // The answer is the number of uses left: a and b are two uses of one record, so the first
  // release gives 1 and the second 0.
  EXPECT_EQ(Monitor::MonFreeMonitor(a), 1) << "it survives the first release";
  EXPECT_EQ(Monitor::MonFreeMonitor(b), 0);
  EXPECT_EQ(Monitor::MonFreeMonitor(b), 0) << "a freed client is not freed again";
  EXPECT_EQ(Monitor::MonFreeMonitor(nullptr), 0);
  EXPECT_EQ(Monitor::MonUseMonitor(nullptr), nullptr);
  // A new client of a released name starts afresh.
  MonitorClient c = Monitor::MonUseMonitor(u"Status monitor");
  ASSERT_NE(c, nullptr);
  // A count of 1 proves a new record: had the released one been kept, its old count would show
  // here.
  EXPECT_EQ(c->refs, 1);
  EXPECT_EQ(Monitor::MonFreeMonitor(c), 0);
}

TEST_F(MonErrorTest, ThePlainFormsAreFoundByName) {
  win::Module* dlgsvc = nullptr;
  ASSERT_EQ(win::Module::Load(u"DLGSVC.DLL", &dlgsvc), win::Status::Ok);
  for (const char* name : {"MonUseMonitor", "MonFreeMonitor", "MonDoError", "TlxHandleError"})
    EXPECT_NE(dlgsvc->Symbol(name), nullptr) << name;
  using Use = MonitorClient (*)(const char16_t*);
  using Free = int (*)(MonitorClient);
  using DoError = int32_t (*)(MonitorClient, uint32_t, uint16_t, int16_t, HWND, const char16_t*, uint16_t);
  // The casts are unchecked, so the aliases above have to change together with the exported
  // signatures; a mismatch would still compile.
  auto use = reinterpret_cast<Use>(dlgsvc->Symbol("MonUseMonitor"));
  auto release = reinterpret_cast<Free>(dlgsvc->Symbol("MonFreeMonitor"));
  auto do_error = reinterpret_cast<DoError>(dlgsvc->Symbol("MonDoError"));
  // The fixture already holds this name, so the count goes from 1 to 2 here and the release below
  // answers 1.
  MonitorClient c = use(u"ErrorTest");
  EXPECT_EQ(c, client_);
  // A modal MonDoError does not return until its dialog ends, so the press has to be queued before
  // the call.
  test::WhenIdle([] { test::PressDlgItem(test::ModalDialog(), IDOK); });
  EXPECT_EQ(do_error(c, 0x10000000, 1, -1, nullptr, nullptr, 0), 0);
  EXPECT_EQ(release(c), 1);
  win::Module::Free(dlgsvc);
}

// ---- refusals and closing ---------------------------------------------------------

TEST_F(MonErrorTest, RefusedCodesShowNothing) {
  // The top byte of a code holds the mode and the buttons: bit 28 is modal, bit 29 modeless, bits
  // 24 to 27 the button set. 0x31000040 has both mode bits, 0x17000040 is modal with set 7, and
  // the sets end at 6. A bad mode answers 255, a bad set 0.
  struct {
    uint32_t code;
    int16_t printer;
    int32_t result;
  } const kCases[] = {
      {0x31000040, -1, 255},  // both mode bits
      {0x01000040, -1, 255},  // neither
      {0x17000040, -1, 0},    // button set 7
      {0x27000040, -1, 0},    // button set 7, modeless
      {0x1F000040, -1, 0},    // button set 15
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Monitor::MonDoError(client_, c.code, 1, c.printer, nullptr, nullptr, 0), c.result) << std::hex << c.code;
    // The answer alone proves little: 255 is also what a modeless error left on the screen gives,
    // and 0 what an ended modal one gives. The two fields show that nothing was put up.
    EXPECT_EQ(client_->modeless_error, nullptr);
    EXPECT_EQ(client_->error_on_screen, 0u);
  }
  EXPECT_EQ(test::ModalDialog(), nullptr);
  // This record was not handed out by MonUseMonitor, so MonDoError refuses it although the code is
  // one it would show for client_.
  MonitorClientRecord stale{};
  EXPECT_EQ(Monitor::MonDoError(&stale, 0x11000040, 1, -1, nullptr, nullptr, 0), 0) << "not a client";
  // A code with no mode bit and nothing below its top two bits asks to close the modeless error.
  // 0x01000040 above also lacks a mode bit, but its other bits make it a refused code instead.
  EXPECT_EQ(Monitor::MonDoError(client_, 0xC0000000, 1, -1, nullptr, nullptr, 0), 1) << "nothing to close";
}

// ---- modal -----------------------------------------------------------------------

// Whichever button ends a modal error, it answers 0.
TEST_F(MonErrorTest, ModalErrorsShowTheirButtonSetAndAnswerZeroWhicheverButtonEndsThem) {
  // Each row gives a button set, its ids from left to right and the button to press. 1 is OK, 2
  // Cancel, 4 Retry and 53 Help; Help does not end the dialog, so no row presses it.
  struct {
    uint32_t set;
    std::vector<int> buttons;
    int press;
  } const kSets[] = {
      {0, {1}, 1},         {1, {2}, 2},         {2, {1, 2}, 2},      {3, {1, 53}, 1},
      {4, {2, 53}, 2},     {5, {1, 2, 53}, 1},  {6, {4, 2, 53}, 4},
  };
  HWND owner = Owner();
  for (const auto& s : kSets) {
    // The set goes into bits 24 to 27: set 6 gives 0x16000040.
    const uint32_t code = 0x10000040u | s.set << 24;
    // An ASSERT inside the lambda leaves only the lambda, and an action that is not run fails
    // nothing by itself. The flag, checked after the call, catches a dialog that did not appear.
    bool looked = false;
    test::WhenIdle([&] {
      HWND dlg = test::ModalDialog();
      ASSERT_NE(dlg, nullptr);
      looked = true;
      EXPECT_EQ(ButtonRow(dlg), s.buttons) << "set " << s.set;
      EXPECT_FALSE(IsWindowEnabled(owner)) << "modal to the window given";
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 13))) << "the placeholder hides";
      // The default button is the first of the set, and has the focus.
      EXPECT_EQ(LOWORD(static_cast<uintptr_t>(SendMessageW(dlg, DM_GETDEFID, 0, 0))), s.buttons[0]);
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, s.buttons[0]));
      // The row ends at the placeholder's right edge; buttons are at least
      // as wide and high as the placeholder.
      const RECT place = ItemRect(dlg, 13), last = ItemRect(dlg, s.buttons.back());
      EXPECT_EQ(last.right, place.right);
      EXPECT_GE(last.right - last.left, place.right - place.left);
      EXPECT_EQ(last.top, place.top);
      // The low byte of the code picks both texts: 0x40 gives caption 0x500 + 0x40 and message
      // 0x400 + 0x40.
      EXPECT_EQ(Text(dlg, 522), Respack(0x540));
      EXPECT_EQ(Text(dlg, 521), Respack(0x440));
      EXPECT_EQ(GetWindowText(GetDlgItem(dlg, s.buttons[0])), Respack(s.buttons[0] == 4 ? 1813 : s.buttons[0] == 1 ? 1798 : 1809));
      EXPECT_EQ(client_->error_on_screen, 0x10000040u | s.set << 24);
      // The same error asked for again while it is up is not shown twice.
      EXPECT_EQ(Monitor::MonDoError(client_, code, 9, -1, owner, nullptr, 0), 255);
      test::PressDlgItem(dlg, s.press);
    });
    EXPECT_EQ(Monitor::MonDoError(client_, code, 12, -1, owner, u"vp.cpp", 0), 0) << "set " << s.set;
    EXPECT_TRUE(looked);
    // The code has to be cleared when the dialog ends; otherwise a later request for the same
    // error would be taken for one still on the screen.
    EXPECT_EQ(client_->error_on_screen, 0u);
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
  EXPECT_TRUE(HeardOf(kErrorButtonMsg).empty()) << "a modal error tells by its answer";
}

// A modal error answers 0 whichever button (or the window's close) ended it.
TEST_F(MonErrorTest, AModalErrorAnswersZeroWhateverEndsItAndTheTitleNamesTheModel) {
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    ASSERT_NE(dlg, nullptr);
    // The title is DLGSVC's string 528 plus the printer index, here 531 for index 3.
    EXPECT_EQ(GetWindowText(dlg), Own(528 + 3));
    EXPECT_EQ(GetMenuState(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND), 0xFFFFFFFFu)
        << "Close is not on the window menu";
    test::Close(dlg);
  });
  EXPECT_EQ(Monitor::MonDoError(client_, 0x10000000, 1, 3, nullptr, nullptr, 0), 0);
  // Without a printer the title stays the template's.
  std::u16string title;
  test::WhenIdle([&] {
    title = GetWindowText(test::ModalDialog());
    test::PressDlgItem(test::ModalDialog(), IDOK);
  });
  EXPECT_EQ(Monitor::MonDoError(client_, 0x10000000, 1, -1, nullptr, nullptr, 0), 0);
  EXPECT_EQ(title, u"Printer Message");
  // Unattended, the default button ends it.
  EXPECT_EQ(Monitor::MonDoError(client_, 0x11000040, 1, -1, nullptr, nullptr, 0), 0);
}

// A printer of no known model (index 254, or any index beyond the model
// table) still has its error shown, under the template's own title.
TEST_F(MonErrorTest, AnIndexBeyondTheModelsShowsTheErrorWithoutAModel) {
  // The model table has the indexes 0 to 5, so 6 is the first one past its end. -2 is negative
  // without being the -1 that stands for no printer.
  for (int16_t index : {int16_t(254), int16_t(6), int16_t(-2)}) {
    SCOPED_TRACE(index);
    std::u16string title, message;
    test::WhenIdle([&] {
      HWND dlg = test::ModalDialog();
      ASSERT_NE(dlg, nullptr);
      title = GetWindowText(dlg);
      message = Text(dlg, 521);
      // Button set 1 has Cancel as its one button.
      test::PressDlgItem(dlg, IDCANCEL);
    });
    EXPECT_EQ(Monitor::MonDoError(client_, 0x11000040, 1, index, nullptr, nullptr, 0), 0);
    EXPECT_EQ(title, u"Printer Message");
    EXPECT_EQ(message, Respack(0x440));
    EXPECT_EQ(client_->error_on_screen, 0u);
  }
  // Modeless too.
  HWND owner = Owner();
  ASSERT_EQ(Monitor::MonDoError(client_, 0x21000040, 1, 254, owner, nullptr, 0), 255);
  ASSERT_NE(client_->modeless_error, nullptr);
  EXPECT_EQ(GetWindowText(client_->modeless_error), u"Printer Message");
  // Code 0 closes the modeless error and answers 1, so the test leaves no window behind.
  EXPECT_EQ(Monitor::MonDoError(client_, 0, 1, 254, owner, nullptr, 0), 1);
}

TEST_F(MonErrorTest, CtrlClickShowsWhereTheErrorCameFrom) {
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    // Both clicks hit the same point, so the single box counted below must come from the one with
    // Ctrl.
    test::Click(dlg, 3, 3);  // no Ctrl: nothing
    test::Click(dlg, 3, 3, MK_CONTROL);
    test::PressDlgItem(dlg, IDCANCEL);
  });
  // The box quotes the whole code, mode and button bits included, not just the 0x43 that picks the
  // message.
  Monitor::MonDoError(client_, 0x11000043, 321, -1, nullptr, u"dev_cont.cpp", 0);
  const auto boxes = test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"File: dev_cont.cpp, line: 321, error code 0x11000043");
  EXPECT_EQ(boxes[0].caption, u"");
}

TEST_F(MonErrorTest, TheErrorDialogSnapshotShowsCaptionMessagePictureAndButtons) {
  bool shot = false;
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    const auto png = SnapshotPath("error_dialog.png");
    ASSERT_EQ(SnapshotWindow(dlg, png), win::Status::Ok);
    // Set only after the snapshot was written and found not empty; a failed ASSERT above leaves it
    // false, which the check after the call reports.
    shot = std::filesystem::file_size(png) > 0;
    // The picture frame holds the default picture: its red shows.
    RECT frame;
    GetWindowRect(GetDlgItem(dlg, 520), &frame);
    RECT win;
    GetWindowRect(dlg, &win);
    // The window DC has its origin at the dialog's top left corner, while GetWindowRect answers
    // screen coordinates. With the dialog at x 100 and the frame at x 130, the first column read
    // is 30.
    HDC dc = GetWindowDC(dlg);
    int red = 0;
    for (int y = frame.top; y < frame.bottom; ++y)
      for (int x = frame.left; x < frame.right; ++x)
        if (GetPixel(dc, x - win.left, y - win.top) == RGB(0xD0, 0x20, 0x20)) ++red;
    ReleaseDC(dlg, dc);
    EXPECT_GT(red, 100);
    test::PressDlgItem(dlg, IDRETRY);
  });
  // The picture number is in bits 16 to 23. They are 0 in 0x16004891, which selects the default
  // picture; the 6 in the top byte gives Retry, Cancel and Help.
  EXPECT_EQ(Monitor::MonDoError(client_, 0x16004891, 1, 4, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(shot);
}

// RESPACK rebuilt with another reading direction (string 1410).
void WriteRespackWithDirection(const std::filesystem::path& drivers, std::u16string_view direction) {
  // A failed ASSERT in this helper returns to the test, which then goes on with the file as it
  // was.
  std::unique_ptr<win::ResourceTable> table;
  ASSERT_EQ(win::ResourceTable::Load(drivers / "respack.res", &table), win::Status::Ok);
  win::ResourceWriter w;
  // Only resources of these six types are carried over; a type missing from the list would be lost
  // from the rebuilt file.
  for (uint32_t type : {win::kRtBitmap, win::kRtIcon, win::kRtMenu, win::kRtDialog, win::kRtString, win::kRtRcData})
    for (uint32_t id : table->Ids(type)) {
      auto bytes = table->Find(type, id);
      w.Add(type, id, std::vector<uint8_t>(bytes->begin(), bytes->end()));
    }
  std::vector<uint8_t> text;
  // Strings are stored as UTF-16 with the low byte first and no terminator: "R" becomes 52 00.
  for (char16_t ch : direction) text.push_back(uint8_t(ch)), text.push_back(uint8_t(ch >> 8));
  // The loop may already have copied a string 1410, and the tests need this one to be found, so it
  // is added after the loop.
  w.Add(win::kRtString, 1410, text);
  const auto bytes = w.Build();
  std::filesystem::remove(drivers / "respack.res");  // a link to the build's file: never written through
  std::ofstream f(drivers / "respack.res", std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(MonErrorTest, RightToLeftDialogsMirrorTheRowAndOtherDirectionsShowNoButtons) {
  // A loaded RESPACK stays in memory whatever happens to its file, so the library has to end
  // before the file is replaced and start again after it. client_ stays in use across the restart.
  Monitor::MonDeInit();
  WriteRespackWithDirection(root() / "drivers", u"R");
  Monitor::MonInit(nullptr);
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    EXPECT_EQ(ButtonRow(dlg), (std::vector<int>{53, 2, 4})) << "the last button leftmost";
    const RECT place = ItemRect(dlg, 13);
    // Mirrored, the row starts at the placeholder's left edge instead of ending at its right edge.
    EXPECT_EQ(ItemRect(dlg, 53).left, place.left);
    // Help opens the link; the dialog stays.
    test::PressDlgItem(dlg, 53);
    EXPECT_EQ(test::ModalDialog(), dlg);
    test::PressDlgItem(dlg, IDRETRY);
  });
  EXPECT_EQ(Monitor::MonDoError(client_, 0x16004891, 1, 0, nullptr, nullptr, 0), 0);

  Monitor::MonDeInit();
  // This reads the file written above and replaces its "R". "Up" is neither of the two known
  // directions, so no button is made.
  WriteRespackWithDirection(root() / "drivers", u"Up");
  Monitor::MonInit(nullptr);
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    EXPECT_TRUE(ButtonRow(dlg).empty());
    // Without a button, closing the window is the way left to end the dialog.
    test::Close(dlg);
  });
  EXPECT_EQ(Monitor::MonDoError(client_, 0x16004891, 1, 0, nullptr, nullptr, 0), 0);
}

// ---- modeless ----------------------------------------------------------------------

TEST_F(MonErrorTest, AModelessErrorTellsItsOwnerWhenShownAndWhichButtonWasPressed) {
  HWND owner = Owner();
  // 0x22000491 is modeless with set 2. The call returns with the dialog still up, so the test can
  // look at it directly instead of through a queued action.
  EXPECT_EQ(Monitor::MonDoError(client_, 0x22000491, 7, 1, owner, nullptr, 0), 255);
  HWND dlg = client_->modeless_error;
  ASSERT_TRUE(IsWindow(dlg));
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_TRUE(IsWindowEnabled(owner)) << "modeless";
  const auto shown = HeardOf(kErrorShownMsg);
  ASSERT_EQ(shown.size(), 1u) << "sent before MonDoError returned";
  EXPECT_EQ(reinterpret_cast<HWND>(shown[0].wparam), dlg);
  // Just the low byte selects the message: 0x91 gives 0x400 + 0x91. That this equals the code's
  // low 16 bits is chance; 0x16004891 selects the same text.
  EXPECT_EQ(Text(dlg, 521), Respack(0x491));
  EXPECT_EQ(ButtonRow(dlg), (std::vector<int>{1, 2}));

  // The same error again: nothing new.
  EXPECT_EQ(Monitor::MonDoError(client_, 0x22000491, 7, 1, owner, nullptr, 0), 255);
  EXPECT_EQ(client_->modeless_error, dlg);
  EXPECT_EQ(HeardOf(kErrorShownMsg).size(), 1u);

  test::PressDlgItem(dlg, IDCANCEL);
  // The button reaches the owner as a posted message, so it has to be pumped before anything is
  // counted.
  Pump();
  EXPECT_FALSE(IsWindow(dlg));
  const auto pressed = HeardOf(kErrorButtonMsg);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].wparam, WPARAM(IDCANCEL));
  EXPECT_EQ(client_->error_on_screen, 0u) << "gone from the screen";

  // Closing the window counts as Cancel.
  ClearHeard();
  // Set 0 offers OK alone, so the Cancel reported below can only come from the closing.
  EXPECT_EQ(Monitor::MonDoError(client_, 0x20000497, 7, 1, owner, nullptr, 0), 255);
  test::Close(client_->modeless_error);
  Pump();
  ASSERT_EQ(HeardOf(kErrorButtonMsg).size(), 1u);
  EXPECT_EQ(HeardOf(kErrorButtonMsg)[0].wparam, WPARAM(IDCANCEL));
}

TEST_F(MonErrorTest, ModelessErrorsOfEveryButtonSetPostTheButtonPressed) {
  // The sets of the modal test, with the other button pressed for sets 2 and 5, so OK and Cancel
  // are each tried there in one of the two forms.
  struct {
    uint32_t set;
    std::vector<int> buttons;
    int press;
  } const kSets[] = {
      {0, {1}, 1},     {1, {2}, 2},        {2, {1, 2}, 1},        {3, {1, 53}, 1},
      {4, {2, 53}, 2}, {5, {1, 2, 53}, 2}, {6, {4, 2, 53}, 4},
  };
  HWND owner = Owner();
  for (const auto& s : kSets) {
    // The list of heard messages grows over the whole test; emptying it lets each round expect
    // exactly one.
    ClearHeard();
    ASSERT_EQ(Monitor::MonDoError(client_, 0x20000490u | s.set << 24, 1, 0, owner, nullptr, 0), 255);
    HWND dlg = client_->modeless_error;
    ASSERT_TRUE(IsWindow(dlg));
    EXPECT_EQ(ButtonRow(dlg), s.buttons) << "set " << s.set;
    test::PressDlgItem(dlg, s.press);
    Pump();
    EXPECT_FALSE(IsWindow(dlg));
    ASSERT_EQ(HeardOf(kErrorButtonMsg).size(), 1u) << "set " << s.set;
    EXPECT_EQ(HeardOf(kErrorButtonMsg)[0].wparam, WPARAM(s.press));
  }
}

TEST_F(MonErrorTest, ADifferentErrorReplacesTheFirstAndCodeZeroClosesWithoutAWord) {
  HWND owner = Owner();
  ASSERT_EQ(Monitor::MonDoError(client_, 0x20000490, 1, -1, owner, nullptr, 0), 255);
  HWND first = client_->modeless_error;
  ASSERT_EQ(Monitor::MonDoError(client_, 0x21000492, 1, -1, owner, nullptr, 0), 255);
  HWND second = client_->modeless_error;
  // Checked without pumping: the first dialog has to be destroyed within the call that replaces
  // it.
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(client_->error_on_screen, 0x21000492u);

  EXPECT_EQ(Monitor::MonDoError(client_, 0x40000000, 0, -1, owner, nullptr, 0), 1);
  // Lets a posted message arrive, if there were one; without this the empty list below would prove
  // nothing. The list covers the replaced dialog as well as the closed one.
  Pump();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(client_->error_on_screen, 0u);
  EXPECT_TRUE(HeardOf(kErrorButtonMsg).empty()) << "the owner hears nothing of a closing";

  // A modal error replaces a modeless one too.
  ASSERT_EQ(Monitor::MonDoError(client_, 0x20000490, 1, -1, owner, nullptr, 0), 255);
  // The handle is kept here because the modal error takes the modeless one off the screen before
  // its own dialog is looked at.
  HWND third = client_->modeless_error;
  test::WhenIdle([&] {
    EXPECT_FALSE(IsWindow(third));
    test::PressDlgItem(test::ModalDialog(), IDOK);
  });
  EXPECT_EQ(Monitor::MonDoError(client_, 0x10000000, 1, -1, owner, nullptr, 0), 0);
}

TEST_F(MonErrorTest, TwoClientsKeepTheirErrorsApart) {
  MonitorClient other = Monitor::MonUseMonitor(u"Other");
  HWND owner = Owner();
  ASSERT_EQ(Monitor::MonDoError(client_, 0x20000490, 1, 2, owner, nullptr, 0), 255);
  // Code, line, printer and owner are all equal, so only the client tells the two errors apart;
  // the check for an error already shown must be made per client.
  ASSERT_EQ(Monitor::MonDoError(other, 0x20000490, 1, 2, owner, nullptr, 0), 255);
  HWND a = client_->modeless_error, b = other->modeless_error;
  ASSERT_TRUE(IsWindow(a) && IsWindow(b));
  EXPECT_NE(a, b);
  test::PressDlgItem(b, IDOK);
  Pump();
  EXPECT_TRUE(IsWindow(a));
  EXPECT_EQ(client_->modeless_error, a);
  EXPECT_EQ(other->error_on_screen, 0u);
  ASSERT_EQ(HeardOf(kErrorButtonMsg).size(), 1u);
  test::PressDlgItem(a, IDOK);
  Pump();
  EXPECT_EQ(HeardOf(kErrorButtonMsg).size(), 2u);
  // The fixture gives back its own client only.
  Monitor::MonFreeMonitor(other);
}

// ---- TlxHandleError -------------------------------------------------------------------

TEST_F(MonErrorTest, StatusesOfEveryBandReachTheirErrorDialog) {
  TlxLogInternalError(-4, u"C:\\src\\engine\\spoolfile_reader.cpp", 1234);
  // The low byte of a code picks message and caption, bits 24 to 27 the buttons. Statuses 0, -6
  // and -1101 show nothing, and 301 shows that a positive status can have a dialog too.
  struct {
    int32_t status;
    uint32_t code;  // 0: nothing shown
  } const kCases[] = {
      {301, 0x11000040},   {-302, 0x11000040},  {-400, 0x11000040},  {-502, 0x14006747}, {-503, 0x12000001},
      {-510, 0x14007A48},  {-700, 0x11000040},  {-701, 0x11000010},  {-740, 0x11000040}, {-804, 0x11000041},
      {-900, 0x11000042},  {-1101, 0},          {-1103, 0x11000040}, {-1204, 0x11000040}, {-1400, 0x11000040},
      {-1415, 0x11000040}, {-1450, 0x11000040}, {-1601, 0x11000040}, {-1612, 0x10000000}, {-1613, 0x14006747},
      {-1700, 0x12000001}, {-2526, 0x11000040}, {-2800, 0x11000040}, {-8, 0x11000041},    {-3, 0x10000000},
      {-6, 0},             {0, 0},              {-42, 0x11000040},   {-2105, 0x11000043}, {-15, 0x11000042},
  };
  for (const auto& c : kCases) {
    std::u16string message, caption;
    std::vector<int> buttons;
    test::WhenIdle([&] {
      HWND dlg = test::ModalDialog();
      ASSERT_NE(dlg, nullptr);
      message = Text(dlg, 521);
      caption = Text(dlg, 522);
      buttons = ButtonRow(dlg);
      // A dialog without buttons is still ended, so a wrong row fails the comparison below instead
      // of stopping the test.
      test::PressDlgItem(dlg, buttons.empty() ? IDCANCEL : buttons[0]);
    });
    EXPECT_EQ(TlxHandleError(c.status, u"DOCUMENT", -1), 0);
    if (c.code == 0) {
      // When no dialog comes up the queued action stays pending. It has to be dropped, since it
      // refers to this round's variables and would otherwise run in the next round's dialog.
      EXPECT_EQ(test::PendingActions(), 1u) << c.status << " shows nothing";
      test::ClearScript();
      continue;
    }
    EXPECT_EQ(test::PendingActions(), 0u) << c.status;
    EXPECT_EQ(message, Respack(0x400 + (c.code & 0xFF))) << c.status;
    EXPECT_EQ(caption, Respack(0x500 + (c.code & 0xFF))) << c.status;
    // 0x14006747 gives set 4, Cancel and Help, and its low byte 0x47 gives the texts 0x447 and
    // 0x547. The last branch stands for set 1, the one other set in the table.
    const uint32_t set = (c.code >> 24) & 0xF;
    const std::vector<int> expected = set == 4 ? std::vector<int>{2, 53} : set == 2 ? std::vector<int>{1, 2}
                                      : set == 0 ? std::vector<int>{1} : std::vector<int>{2};
    EXPECT_EQ(buttons, expected) << c.status;
  }
}

TEST_F(MonErrorTest, TlxHandleErrorQuotesTheLoggedFileCutToTwelveAndItsLine) {
  // The directories are dropped and the name is cut to 12 characters, so spoolfile_reader.cpp is
  // shown as spoolfile_re.
  TlxLogInternalError(-4, u"C:\\src\\engine\\spoolfile_reader.cpp", 1234);
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    test::Click(dlg, 2, 2, MK_CONTROL);
    test::PressDlgItem(dlg, IDCANCEL);
  });
  TlxHandleError(-4, u"DOCUMENT", 9);  // an index beyond the models: shown without one
  ASSERT_EQ(test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(test::MessageBoxLog()[0].text, u"File: spoolfile_re, line: 1234, error code 0x11000040");
  // The client it used is gone again.
  MonitorClient c = Monitor::MonUseMonitor(u"TLXERROR-DOCUMENT");
  EXPECT_EQ(c->refs, 1);
  Monitor::MonFreeMonitor(c);

  // Nothing logged yet: "unknown" and line 0 are stored and shown.
  {
    // The block destroys the store object before TlxHandleError runs.
    CISErr err = 0;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    common.DeleteKey(u"ErrorSourceFile");
    common.DeleteKey(u"ErrorLineNumber");
  }
  // Empties the message box log as well, so the box expected below is again the only one.
  test::ClearScript();
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    test::Click(dlg, 2, 2, MK_CONTROL);
    test::PressDlgItem(dlg, IDCANCEL);
  });
  TlxHandleError(-1, u"X", -1);
  ASSERT_EQ(test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(test::MessageBoxLog()[0].text, u"File: unknown, line: 0, error code 0x11000040");
}

}  // namespace
