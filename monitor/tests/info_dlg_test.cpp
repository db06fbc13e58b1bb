// The information dialogs: made by their DialogCode, run modally and
// modelessly, pressed, ticked and closed.
#include "monitor/info_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "comsvc/cis_store.h"
#include "monitor/info_dlgs.h"
#include "monitor/tests/dialog_test_support.h"
#include "platform/ui/snapshot.h"
#include "platform/win/clock.h"

namespace {

using namespace ui;
using namespace dlg_test;

// Gives each test its own client. A client holds one information dialog, and the tests reach it
// through the factory or GetDlgProc.
class InfoDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    client_ = Monitor::MonUseMonitor(u"InfoTest");
    ASSERT_NE(client_, nullptr);
  }
  void TearDown() override {
    // Drops references until none is left, in case a test took more than one. The last one deletes
    // the client's dialog, which must happen before the base TearDown ends the library. For a null
    // client the answer is 0 and the loop ends at once.
    while (Monitor::MonFreeMonitor(client_) > 0) {
    }
    DialogTest::TearDown();
  }
  // Makes the dialog of a code for the shared client. The client keeps the object, so tests do not
  // delete the pointer. In the codes used here bit 30 asks for a dialog, bit 31 makes it modal and
  // the kind starts at bit 20.
  InfoDlgProc* Make(DialogCode code, HWND owner = nullptr, uint16_t extra = 0, const char16_t* text = nullptr) {
    return InfoDlgProc::CreateDlgProc(client_, code, owner, extra, text, nullptr, nullptr);
  }
  // Opens the store anew on each call, so it reads what the dialog really stored. The zeroed
  // buffer gives an empty string if nothing is copied.
  static std::u16string Stored(const char16_t* key) {
    CISErr err = 0;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    char16_t buf[128] = {};
    common.RetrieveStr(key, buf, 128);
    return buf;
  }
  static uint16_t StoredWord(const char16_t* key) {
    CISErr err = 0;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    return common.RetrieveWord(key);
  }
  MonitorClient client_ = nullptr;
};

// ---- the factory -------------------------------------------------------------------

TEST_F(InfoDlgTest, TheKindOfTheCodeSelectsTheDialog) {
  // Pairs each kind with whether the factory knows it; 0, 0x12, 0x13, 0x16 and 0xFF must give
  // null.
  struct {
    uint32_t kind;
    bool made;
  } const kKinds[] = {{0x0, false}, {0x1, true},  {0x2, true},  {0x3, true},   {0x4, true},   {0x5, true},
                      {0xA, true},  {0x10, true}, {0x11, true}, {0x12, false}, {0x13, false}, {0x14, true},
                      {0x15, true}, {0x16, false}, {0xFF, false}};
  for (const auto& k : kKinds) {
    // The shift binds tighter than the or: kind 0x14 gives 0x01400000 and the code 0x41400000.
    InfoDlgProc* d = Make(0x40000000u | k.kind << 20);
    EXPECT_EQ(d != nullptr, k.made) << std::hex << k.kind;
    if (d) {
      // The factory also hands the new dialog to the client, where it takes the place of the one
      // from the turn before.
      EXPECT_EQ(InfoDlgProc::GetDlgProc(client_), d);
    }
  }
  // The casts check the class behind each kind, which the table above cannot show.
  EXPECT_NE(dynamic_cast<BannerDlgProc*>(Make(0x40100000)), nullptr);
  EXPECT_NE(dynamic_cast<DuplexDlgProc*>(Make(0x40300000)), nullptr);
  EXPECT_NE(dynamic_cast<BillboardDlgProc*>(Make(0x40400000)), nullptr);
  EXPECT_NE(dynamic_cast<SimpleDlgProc*>(Make(0x41100000)), nullptr);
  EXPECT_NE(dynamic_cast<JobNotifyDlgProc*>(Make(0x41400000)), nullptr);
  EXPECT_NE(dynamic_cast<SelectPrinterDlgProc*>(Make(0xC1500000)), nullptr);

  // Without bit 30 nothing is made and the client keeps its dialog.
  InfoDlgProc* feature = Make(0x40500000);
  ASSERT_NE(dynamic_cast<FeatureDlgProc*>(feature), nullptr);
  EXPECT_EQ(Make(0x00500000), nullptr);
  EXPECT_EQ(InfoDlgProc::GetDlgProc(client_), feature);
  // A modeless DoDlg answers the window handle, so nonzero means that the dialog opened.
  EXPECT_EQ(feature->DoDlg() != 0, true);
  EXPECT_EQ(InfoDlgProc::CreateDlgProc(nullptr, 0x40500000, nullptr, 0, nullptr, nullptr, nullptr), nullptr);
  // The dialog is still open here; deleting it must also leave the client without one.
  InfoDlgProc::DeleteDlgProc(client_);
  EXPECT_EQ(InfoDlgProc::GetDlgProc(client_), nullptr);
}

TEST_F(InfoDlgTest, AModelessDialogTellsItsOwnerWhenItOpensAndWhichButtonClosedIt) {
  HWND owner = Owner();
  InfoDlgProc* d = Make(0x40700000, owner, 1536, u"Pages per sheet");
  ASSERT_NE(d, nullptr);
  // Without bit 31 the call returns while the dialog stays open, and the result is its window
  // handle in integer form.
  const INT_PTR r = d->DoDlg();
  const auto opened = HeardOf(kInfoOpenedMsg);
  ASSERT_EQ(opened.size(), 1u) << "before DoDlg returned";
  HWND dlg = reinterpret_cast<HWND>(r);
  // The opening message carries the dialog's window in wParam, the same handle that DoDlg answers.
  EXPECT_EQ(reinterpret_cast<HWND>(opened[0].wparam), dlg);
  EXPECT_EQ(d->GetDlgWnd(), dlg);
  EXPECT_TRUE(d->IsDialogBoxRunning());
  EXPECT_TRUE(IsWindowVisible(dlg));
  // A modal dialog would have disabled its owner; a modeless one leaves it usable.
  EXPECT_TRUE(IsWindowEnabled(owner));

  test::PressDlgItem(dlg, IDCANCEL);
  // Lets the queued part of the closing run before the window and the log are checked.
  Pump();
  EXPECT_FALSE(IsWindow(dlg));
  const auto closed = HeardOf(kInfoClosedMsg);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].wparam, WPARAM(IDCANCEL));
  // The object outlives its window: it stays with the client and can still be asked which button
  // closed it.
  EXPECT_FALSE(d->IsDialogBoxRunning());
  EXPECT_EQ(d->ReturnedButtonID(), IDCANCEL);
  EXPECT_TRUE(d->IsValidReturnedValue());

  // Other messages when asked for; none when set to 0.
  ClearHeard();
  d = Make(0x40700000, owner);
  // Both must be set before DoDlg, as the opening message is sent while DoDlg runs.
  d->SetNotifyCreateMsg(WM_USER + 50);
  d->SetNotifyCloseMsg(0);
  dlg = reinterpret_cast<HWND>(d->DoDlg());
  EXPECT_EQ(HeardOf(WM_USER + 50).size(), 1u);
  test::PressDlgItem(dlg, IDOK);
  Pump();
  EXPECT_TRUE(HeardOf(kInfoClosedMsg).empty());
}

TEST_F(InfoDlgTest, ReleasingTheClientClosesItsDialogWithResultZero) {
  HWND owner = Owner();
  // A client of its own, so that freeing it does not touch the one TearDown releases.
  MonitorClient c = Monitor::MonUseMonitor(u"Short-lived");
  InfoDlgProc* d = InfoDlgProc::CreateDlgProc(c, 0x40500000, owner, 0, nullptr, nullptr, nullptr);
  HWND dlg = reinterpret_cast<HWND>(d->DoDlg());
  ASSERT_TRUE(IsWindow(dlg));
  // 0 means that this was the last reference, which deletes the dialog while its window is still
  // open.
  EXPECT_EQ(Monitor::MonFreeMonitor(c), 0);
  Pump();
  EXPECT_FALSE(IsWindow(dlg));
  ASSERT_EQ(HeardOf(kInfoClosedMsg).size(), 1u);
  // No button was pressed, so the owner is told 0, which differs from both IDOK (1) and IDCANCEL
  // (2).
  EXPECT_EQ(HeardOf(kInfoClosedMsg)[0].wparam, 0u);
}

TEST_F(InfoDlgTest, BitmapsAreCentredAndScaledDownOnlyWhenTheyDoNotFit) {
  InfoDlgProc* d = Make(0x41100000);
  // A plain red picture on a white canvas: the red pixels found afterwards show where the picture
  // landed and how large it is.
  HBITMAP pic = CreateBitmap(100, 50, 1, 32, nullptr);
  HDC pdc = CreateCompatibleDC(nullptr);
  HGDIOBJ pold = SelectObject(pdc, pic);
  RECT all{0, 0, 100, 50};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(pdc, &all, red);
  // A bitmap can be selected into one device context at a time, so it is released here before
  // DrawBitmap needs it.
  SelectObject(pdc, pold);
  DeleteDC(pdc);
  HBITMAP canvas = CreateBitmap(120, 80, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, canvas);
  auto clear = [&] {
    RECT r{0, 0, 120, 80};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  };
  auto red_box = [&] {
    // Starts inside out, so a canvas without red gives a box that matches no expected one. Right
    // and bottom are one past the last red pixel, as in other RECTs.
    RECT box{1000, 1000, -1, -1};
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x)
        if (GetPixel(dc, x, y) == RGB(255, 0, 0))
          box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y),
          box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
    return box;
  };
  auto same = [](RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; };

  // The place given, and where the 100 x 50 picture lands in it.
  const struct {
    RECT place, drawn;
  } cases[] = {
      {{0, 0, 110, 60}, {5, 5, 105, 55}},
      {{0, 0, 103, 60}, {1, 5, 101, 55}},     // three to spare: still full size
      {{0, 0, 102, 60}, {2, 5, 100, 54}},     // two: (102 - 4) / 100 = 98 %, 98 x 49
      {{0, 0, 110, 53}, {5, 1, 105, 51}},     // three to spare below: full size
      {{0, 0, 110, 52}, {7, 2, 103, 50}},     // two: (52 - 4) / 50 = 96 %, 96 x 48
      {{0, 0, 60, 60}, {2, 16, 58, 44}},      // (60 - 4) / 100 = 56 %: 56 x 28
      {{10, 20, 110, 40}, {44, 22, 76, 38}},  // (20 - 4) / 50 = 32 %: 32 x 16
  };
  for (const auto& c : cases) {
    // Without this the red of the case before would widen the box.
    clear();
    RECT place = c.place;
    d->DrawBitmap(dc, &place, pic);
    EXPECT_TRUE(same(red_box(), c.drawn)) << c.place.right << "x" << c.place.bottom;
  }
  RECT flat{10, 20, 110, 40};
  clear();
  // With offsets the place's corner counts and its size does not: 10 + 3 and 20 + 4 give 13, 24,
  // and the picture runs on to 74 although the place ends at 40.
  d->DrawBitmap(dc, &flat, pic, 3, 4);  // full size at the corner moved
  EXPECT_TRUE(same(red_box(), RECT{13, 24, 113, 74}));

  // The canvas must leave the device context before either is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(canvas);
  DeleteObject(pic);
  DeleteObject(red);
}

// ---- the message and the job notice ---------------------------------------------------

TEST_F(InfoDlgTest, MessageBoxesShowTheirTextsModallyAndModelessly) {
  HWND owner = Owner();
  const uint16_t buttons[] = {1798, 0};
  // FALSE asks for a modeless box, so the result is a window handle; the two messages tell the
  // owner of its opening and closing.
  const INT_PTR r = InfoDlgProc::MsgBox(client_, u"Printer Paused", u"The printer is paused.", owner, buttons, FALSE,
                                        kInfoOpenedMsg, kInfoClosedMsg);
  HWND dlg = reinterpret_cast<HWND>(r);
  ASSERT_TRUE(IsWindow(dlg));
  EXPECT_EQ(GetWindowText(dlg), u"Printer Paused");
  EXPECT_EQ(Text(dlg, 6001), u"The printer is paused.");
  test::Close(dlg);  // its only way out
  Pump();
  ASSERT_EQ(HeardOf(kInfoClosedMsg).size(), 1u);
  // Closing this box through its window counts as OK, not as Cancel.
  EXPECT_EQ(HeardOf(kInfoClosedMsg)[0].wparam, WPARAM(IDOK));

  // Filled inside the callback, because the window and its texts are gone once the modal call
  // returns.
  std::u16string title, text;
  test::WhenIdle([&] {
    HWND m = test::ModalDialog();
    title = GetWindowText(m), text = Text(m, 6001);
    test::Close(m);
  });
  // A modal box answers 1 here instead of a handle, and the zeros switch off both notifications.
  EXPECT_EQ(InfoDlgProc::MsgBox(client_, u"Note", u"Modal text.", owner, buttons, TRUE, 0, 0), 1);
  EXPECT_EQ(title, u"Note");
  EXPECT_EQ(text, u"Modal text.");
  EXPECT_EQ(InfoDlgProc::GetDlgProc(client_)->ReturnedButtonID(), IDOK);
}

TEST_F(InfoDlgTest, JobNoticesCountJobsAndRememberWhetherToGoOn) {
  HWND owner = Owner();
  const INT_PTR r = InfoDlgProc::JobNotifyDlg(client_, u"Print Job Finished", u"10:01", u"10:04", owner, nullptr,
                                              FALSE, kInfoOpenedMsg, kInfoClosedMsg);
  HWND dlg = reinterpret_cast<HWND>(r);
  ASSERT_TRUE(IsWindow(dlg));
  auto* d = dynamic_cast<JobNotifyDlgProc*>(InfoDlgProc::GetDlgProc(client_));
  ASSERT_NE(d, nullptr);
  // The count starts at one, and the text has a singular and a plural form.
  EXPECT_EQ(Text(dlg, 6001), u"1 print job has finished printing.");
  EXPECT_EQ(Text(dlg, 6006), u"10:01");
  EXPECT_EQ(Text(dlg, 6007), u"10:04");
  EXPECT_EQ(IsDlgButtonChecked(dlg, 6008), BST_CHECKED);
  d->IncrementJobCount();
  // The open dialog rewrites its text when the count changes, so a second finished job needs no
  // second notice.
  EXPECT_EQ(Text(dlg, 6001), u"2 print jobs have finished printing.");
  d->SetJobCount(1);
  EXPECT_EQ(Text(dlg, 6001), u"1 print job has finished printing.");

  test::PressDlgItem(dlg, 6008);  // no more notices
  test::PressDlgItem(dlg, IDOK);
  Pump();
  // The tick of box 6008 is stored as a word when the dialog closes: unticked gives 0.
  EXPECT_EQ(StoredWord(u"JobDone"), 0);
  ASSERT_EQ(HeardOf(kInfoClosedMsg).size(), 1u);

  test::WhenIdle([&] { test::PressDlgItem(test::ModalDialog(), IDOK); });
  EXPECT_EQ(InfoDlgProc::JobNotifyDlg(client_, u"Done", u"1", u"2", owner, nullptr, TRUE, 0, 0), 1);
  // The box was not touched this time, yet 1 is stored over the 0 from before. So it starts ticked
  // whatever was stored.
  EXPECT_EQ(StoredWord(u"JobDone"), 1);
}

// ---- the printer choice ------------------------------------------------------------------

TEST_F(InfoDlgTest, ThePrinterChoiceStartsAtTheRememberedModelAndRemembersTheChoice) {
  CISStringList printers;
  printers.Add(u"CV Brevant C10 Printer");
  printers.Add(u"CV Brevant C12 Printer");
  printers.Add(u"QRT VX40 Printer");
  {
    // The inner scope closes this store before the dialog opens its own.
    CISErr err = 0;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    // Stored in small letters on purpose: the name must still find the second entry, which shows
    // that case does not count.
    common.StoreStr(u"WinHelpPrinterModel", u"cv brevant c12 printer");
  }
  // Neither a list index nor LB_ERR (-1), so a callback that did not run cannot pass for an
  // answer.
  int highlighted = -2;
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    ASSERT_NE(dlg, nullptr);
    HWND list = GetDlgItem(dlg, 6012);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    highlighted = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    test::Choose(list, 2);
    test::PressDlgItem(dlg, IDOK);
  });
  // The answer is the chosen index plus one, so index 2 gives 3 and 0 is left to mean that nothing
  // was chosen.
  EXPECT_EQ(InfoDlgProc::SelectPrinterDlg(client_, &printers), 3);
  EXPECT_EQ(highlighted, 1);
  // What is stored is the entry's own text, ready to be looked up next time.
  EXPECT_EQ(Stored(u"WinHelpPrinterModel"), u"QRT VX40 Printer");

  // A remembered name that is not in the list starts at the first entry;
  // closing through the window menu takes the highlighted entry.
  CISStringList others;
  // The remembered name is now the QRT model from the first part, which this list lacks.
  others.Add(u"CV Pellam Printer");
  others.Add(u"CV Brevant B87 Printer");
  test::WhenIdle([&] {
    HWND dlg = test::ModalDialog();
    highlighted = static_cast<int>(SendDlgItemMessageW(dlg, 6012, LB_GETCURSEL, 0, 0));
    test::Close(dlg);
  });
  EXPECT_EQ(InfoDlgProc::SelectPrinterDlg(client_, &others), 1);
  EXPECT_EQ(highlighted, 0);
  EXPECT_EQ(Stored(u"WinHelpPrinterModel"), u"CV Pellam Printer");

  // These three calls must return without opening a dialog; no callback is queued that would close
  // one.
  EXPECT_EQ(InfoDlgProc::SelectPrinterDlg(client_, nullptr), 0);
  CISStringList empty;
  EXPECT_EQ(InfoDlgProc::SelectPrinterDlg(client_, &empty), 0) << "nothing to choose";
  EXPECT_EQ(InfoDlgProc::SelectPrinterDlg(nullptr, &printers), 0);
}

// ---- the animated guides ---------------------------------------------------------------------

TEST_F(InfoDlgTest, TheTwoSidedGuidePlaysItsFramesThenRestsFiveTicks) {
  // Takes the place of real time, so the animation moves only when the test advances the clock. It
  // has to exist before the dialog starts its timer.
  win::ManualClock clock;
  HWND owner = Owner();
  auto* d = dynamic_cast<DuplexDlgProc*>(Make(0x40300000, owner));
  ASSERT_NE(d, nullptr);
  HWND dlg = reinterpret_cast<HWND>(d->DoDlg());
  ASSERT_TRUE(IsWindow(dlg));
  EXPECT_EQ(d->animation().count(), 10);
  EXPECT_TRUE(d->animation().timer_running());
  // Lets the first frame be painted before any pixel is read.
  Pump();
  // The marker stands beside the step the frame shows.
  auto marked = [&](int id) {
    HWND c = GetDlgItem(dlg, id);
    RECT r;
    GetClientRect(c, &r);
    HDC dc = GetDC(c);
    int other = 0;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x)
        if (GetPixel(dc, x, y) != GetSysColor(COLOR_BTNFACE)) ++other;
    ReleaseDC(c, dc);
    return other > 4;
  };
  EXPECT_TRUE(marked(535));
  EXPECT_FALSE(marked(536));
  // Pumps after each 500 ms, so one tick is handled before the next is due. Three ticks lead from
  // frame 0 to frame 3.
  for (int tick = 0; tick < 3; ++tick) clock.Advance(500), Pump();
  EXPECT_FALSE(marked(535));
  EXPECT_TRUE(marked(536)) << "the fourth frame marks the second step";
  std::vector<int> frames;
  for (int tick = 0; tick < 16; ++tick) {
    clock.Advance(500);
    Pump();
    frames.push_back(d->animation().frame());
  }
  // Frames 0 to 9 are the ten pictures and 10 to 14 the five ticks of rest, so a round takes 15
  // ticks. The list begins at 4 because three ticks have already passed.
  EXPECT_EQ(frames, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1, 2, 3, 4}));
  // Continue answers 1, whichever the button.
  test::PressDlgItem(dlg, 955);
  Pump();
  ASSERT_EQ(HeardOf(kInfoClosedMsg).size(), 1u);
  EXPECT_EQ(HeardOf(kInfoClosedMsg)[0].wparam, WPARAM(IDOK));

  // Kind 2 with bit 31 set: the same class run modally, with 13 pictures instead of 10.
  auto* top = dynamic_cast<DuplexDlgProc*>(Make(0xC0200000, owner));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->animation().count(), 13);
  bool drawn = false;
  test::WhenIdle([&] {
    HWND m = test::ModalDialog();
    const auto png = SnapshotPath("two_sided_guide.png");
    // The snapshot has to be taken while the dialog is open, hence inside the callback; the result
    // is checked after the call.
    drawn = SnapshotWindow(m, png) == win::Status::Ok;
    test::PressDlgItem(m, IDCANCEL);
  });
  // The modal result is 1 although Cancel was pressed, so a caller who needs to know the button
  // must ask ReturnedButtonID.
  EXPECT_EQ(top->DoDlg(), 1);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(top->ReturnedButtonID(), IDCANCEL) << "Cancel stays Cancel";
}

TEST_F(InfoDlgTest, TheBannerGuideNamesThePagesAndThePaper) {
  HWND owner = Owner();
  // The low bits carry the page count, 3 here; the dialog without 0x2000 and the count is tried
  // further down.
  auto* d = dynamic_cast<BannerDlgProc*>(Make(0x40100000 | 0x2000 | 3, owner, 0, u"Banner"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pages(), 3);
  HWND dlg = reinterpret_cast<HWND>(d->DoDlg());
  ASSERT_TRUE(IsWindow(dlg));
  EXPECT_EQ(GetWindowText(dlg), u"Banner");
  EXPECT_EQ(Text(dlg, 4788), Respack(3505));
  EXPECT_EQ(Text(dlg, 4777), Respack(390) + u"  " + Respack(1536));
  EXPECT_EQ(Text(dlg, 4786), Respack(3507) + u" 3");
  // For three pages this text names 4, one more than the page count.
  EXPECT_EQ(Text(dlg, 4789), Respack(3509) + u"4" + Respack(3506));
  EXPECT_EQ(Text(dlg, 4790), Respack(3510));
  EXPECT_EQ(Text(dlg, 4791), Respack(3511));
  EXPECT_EQ(d->animation().count(), 20);
  EXPECT_TRUE(d->animation().timer_running());
  EXPECT_TRUE(Visible(dlg, 4786));
  // Measured while the dialog is open, to be compared with the shorter form below.
  const RECT group = ItemRect(dlg, 4781);
  test::PressDlgItem(dlg, IDOK);
  Pump();
  ASSERT_EQ(HeardOf(kInfoClosedMsg).size(), 1u);
  EXPECT_EQ(HeardOf(kInfoClosedMsg)[0].wparam, WPARAM(IDOK));

  // With no page count the paper and page lines are hidden, another text is shown, and the group
  // box shrinks by 30 pixels to close the gap.
  auto* none = dynamic_cast<BannerDlgProc*>(Make(0x40100000, owner));
  dlg = reinterpret_cast<HWND>(none->DoDlg());
  EXPECT_FALSE(Visible(dlg, 4777));
  EXPECT_FALSE(Visible(dlg, 4786));
  EXPECT_EQ(Text(dlg, 4789), Respack(3513));
  const RECT shorter = ItemRect(dlg, 4781);
  EXPECT_EQ((group.bottom - group.top) - (shorter.bottom - shorter.top), 30);
  test::PressDlgItem(dlg, IDCANCEL);
  Pump();
  // Takes the last entry, since the log still holds the close of the first dialog.
  EXPECT_EQ(HeardOf(kInfoClosedMsg).back().wparam, WPARAM(IDCANCEL));
}

// ---- the feature note ------------------------------------------------------------------------

TEST_F(InfoDlgTest, FeatureNotesShowTheirLayoutAndSecondText) {
  // These kinds share one dialog and differ in the string shown in control 4778, listed here by
  // its RESPACK id.
  struct {
    uint32_t kind;
    uint32_t text;
  } const kKinds[] = {{0x5, 397}, {0x6, 399}, {0x8, 395}, {0xA, 396}, {0xB, 374}, {0x10, 398}};
  for (const auto& k : kKinds) {
    std::u16string title, first, second, heading;
    test::WhenIdle([&] {
      HWND m = test::ModalDialog();
      title = GetWindowText(m), first = Text(m, 4778), second = Text(m, 4779), heading = Text(m, 4787);
      test::PressDlgItem(m, IDOK);
    });
    // Kind 5 gives 0xC0500000, a modal note. The 1539 is the string id for the second text, and
    // "Layout" becomes the title.
    InfoDlgProc* d = Make(0xC0000000u | k.kind << 20, nullptr, 1539, u"Layout");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DoDlg(), 1);
    EXPECT_EQ(d->ReturnedButtonID(), IDOK);
    EXPECT_EQ(title, u"Layout");
    EXPECT_EQ(first, Respack(k.text)) << std::hex << k.kind;
    EXPECT_EQ(second, Respack(1539));
    EXPECT_EQ(heading, Respack(3508));
  }
}

// ---- the billboard picker -------------------------------------------------------------------------

TEST_F(InfoDlgTest, TheBillboardPickerLaysOutTheGridAndTogglesPages) {
  HWND owner = Owner();
  auto* d = dynamic_cast<BillboardDlgProc*>(Make(0x40400000, owner, 0, u"Poster Pages"));
  ASSERT_NE(d, nullptr);
  // Must come before DoDlg, which lays out the pages from it: a grid of 3 by 3 and paper of 850 x
  // 1100.
  d->Init(3, 850, 1100);
  HWND dlg = reinterpret_cast<HWND>(d->DoDlg());
  ASSERT_TRUE(IsWindow(dlg));
  EXPECT_EQ(GetWindowText(dlg), u"Poster Pages");
  // The template has 25 page controls for the largest grid; 3 by 3 shows the first nine.
  for (int id = 4000; id <= 4024; ++id) EXPECT_EQ(Visible(dlg, id), id <= 4008) << id;
  // One bit for each page, counted from control 4000. Nine pages chosen at the start give 0x1FF.
  EXPECT_EQ(d->GetBillboardPages(), 0x1FFu);
  // Pages keep the paper's proportions, laid out row by row.
  const RECT p0 = ItemRect(dlg, 4000), p1 = ItemRect(dlg, 4001), p3 = ItemRect(dlg, 4003);
  const int w = p0.right - p0.left, h = p0.bottom - p0.top;
  // The tolerance allows for page sizes rounded to whole pixels.
  EXPECT_NEAR(double(h) / w, 1100.0 / 850.0, 0.05);
  EXPECT_EQ(p1.left, p0.right);
  EXPECT_EQ(p3.top, p0.bottom);
  EXPECT_EQ(p3.left, p0.left);

  test::PressDlgItem(dlg, 4004);
  // Page 4 is bit 0x10, so 0x1FF becomes 0x1EF.
  EXPECT_EQ(d->GetBillboardPages(), 0x1EFu);
  // Button 4064 clears the whole choice, and 241 further down selects all pages again.
  test::PressDlgItem(dlg, 4064);
  EXPECT_EQ(d->GetBillboardPages(), 0u);
  test::PressDlgItem(dlg, 4001);
  test::PressDlgItem(dlg, 4008);
  // Pages 1 and 8 were switched on from nothing: 0x002 + 0x100.
  EXPECT_EQ(d->GetBillboardPages(), 0x102u);
  ASSERT_EQ(SnapshotWindow(dlg, SnapshotPath("billboard_picker.png")), win::Status::Ok);
  // A printed page is light grey inside a solid border; another white.
  HDC dc = GetDC(GetDlgItem(dlg, 4001));
  // Sampled halfway across and 6 pixels above the bottom edge, to land inside the border.
  EXPECT_EQ(GetPixel(dc, w / 2, h - 6), RGB(0xC0, 0xC0, 0xC0));
  ReleaseDC(GetDlgItem(dlg, 4001), dc);
  dc = GetDC(GetDlgItem(dlg, 4000));
  EXPECT_EQ(GetPixel(dc, w / 2, h - 6), RGB(0xFF, 0xFF, 0xFF));
  ReleaseDC(GetDlgItem(dlg, 4000), dc);
  test::PressDlgItem(dlg, 241);
  EXPECT_EQ(d->GetBillboardPages(), 0x1FFu);
  test::PressDlgItem(dlg, IDOK);
  Pump();
  ASSERT_EQ(HeardOf(kInfoClosedMsg).size(), 1u);
  EXPECT_EQ(HeardOf(kInfoClosedMsg)[0].wparam, WPARAM(IDOK));

  // Five by five uses every page; a grid out of range is brought into it.
  d = dynamic_cast<BillboardDlgProc*>(Make(0x40400000, owner));
  // 9 is brought down to 5, and a paper size of zero must not keep the dialog from opening. Five
  // by five gives 25 bits, 0x1FFFFFF.
  d->Init(9, 0, 0);
  dlg = reinterpret_cast<HWND>(d->DoDlg());
  EXPECT_EQ(d->GetBillboardPages(), 0x1FFFFFFu);
  // The last of the 25 page controls. This dialog is left open; TearDown deletes it with the
  // client.
  EXPECT_TRUE(Visible(dlg, 4024));
}

}  // namespace
