// The status loop's rules: poll periods, the printer's own error text, the
// code shown, the status picture, the progress and the status text.
#include <gtest/gtest.h>

#include <vector>

#include "comsvc/testing/os_version_switch.h"
#include "monitor/monitor.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_poll.h"
#include "watcher/lib/vp_link.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

using StatusPoll = watchertest::WatcherTest;

// PollDue keeps its count in the context, so each port type gets a fresh one. Forty-eight ticks
// span twelve parallel periods and two network periods, which shows that the count starts over
// after a poll.
TEST(StatusPollRules, TheEngineIsPolledEveryFourthOrTwentyFourthTick) {
  for (PORTTYPE type : {kPortParallel, kPortNetwork}) {
    PrinterContext c;
    c.portType = type;
    std::vector<int> due;
    for (int tick = 1; tick <= 48; ++tick)
      if (PollDue(c)) due.push_back(tick);
    EXPECT_EQ(due, type == kPortParallel ? std::vector<int>({4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48})
                                         : std::vector<int>({24, 48}));
  }
}

// LeadingHex reads hex digits from the start and stops at the first other character or after eight
// digits, so "1234567890" gives 0x12345678. Text without a leading digit gives 0.
TEST(StatusPollRules, PrinterErrorTexts) {
  struct Case {
    const char* text;
    uint32_t code;
  } cases[] = {{"000000ff", 0xFF}, {"A1100034 and more", 0xA1100034}, {"12", 0x12}, {"", 0}, {"zz", 0},
               {"1234567890", 0x12345678}};
  for (const Case& c : cases) EXPECT_EQ(LeadingHex(c.text, 64), c.code) << c.text;
  // With no terminating null here, the size argument is the only thing that ends the reading.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(LeadingHex(unterminated, sizeof unterminated), 0xABCDu);
}

TEST(StatusPollRules, WhichCodeIsShown) {
  PrinterContext c;
  uint32_t shown = 0;
  // Not done: made modeless.
  ASSERT_TRUE(CodeToShow(c, 0xA1100034, &shown));
  // Modeless means bit 28 clear and bit 29 set. 0xA1100034 already has that form, so the mask
  // leaves it unchanged, while 0x11000040 becomes 0x21000040. With both bits set, as in
  // 0x30000000, a code counts as done and is not converted.
  EXPECT_EQ(shown, 0xA1100034u & ~0x10000000u);
  ASSERT_TRUE(CodeToShow(c, 0x11000040, &shown));
  EXPECT_EQ(shown, 0x21000040u);
  // Done codes stay as they are; the shown code again changes nothing.
  ASSERT_TRUE(CodeToShow(c, 0x30000000, &shown));
  EXPECT_EQ(shown, 0x30000000u);
  c.shownCode = 0x21000040;
  // The comparison uses the converted code: 0x11000040 turns into 0x21000040, which is already
  // shown.
  EXPECT_FALSE(CodeToShow(c, 0x11000040, &shown));
  // 0x221B0052 once; while its dialog is open it stays; afterwards a report
  // of it closes the display.
  c.shownCode = 0;
  ASSERT_TRUE(CodeToShow(c, 0x221B0052, &shown));
  EXPECT_EQ(shown, 0x221B0052u);
  EXPECT_EQ(c.shown221B, 1u);
  c.shownCode = shown;
  // A non-null handle with no window behind it, standing for an open error dialog.
  c.errorDialog = reinterpret_cast<ui::HWND>(1);
  EXPECT_FALSE(CodeToShow(c, 0x221B0052, &shown));
  c.errorDialog = nullptr;
  ASSERT_TRUE(CodeToShow(c, 0x221B0052, &shown));
  // True with code 0 means that the display must change, and that the change is to close it.
  EXPECT_EQ(shown, 0u);
  // Not during a sequence either.
  PrinterContext busy;
  busy.sequence = 1;
  EXPECT_FALSE(CodeToShow(busy, 0x221B0052, &shown));
}

TEST(StatusPollRules, StatusPictures) {
  // Six pairs of first and last picture: the first three serve local ports, the last three a
  // network port. Within each three the order is printing, then the two kinds of error, whose
  // codes below differ in their top digit alone.
  const PictureRanges ranges = {200, 203, 204, 204, 205, 205, 210, 213, 214, 214, 215, 215};
  PrinterContext c;
  EXPECT_EQ(NextStatusPicture(c, ranges), 200);
  c.devState.jobOpen = 1;
  EXPECT_EQ(NextStatusPicture(c, ranges), 201);
  EXPECT_EQ(NextStatusPicture(c, ranges), 202);
  EXPECT_EQ(NextStatusPicture(c, ranges), 203);
  EXPECT_EQ(NextStatusPicture(c, ranges), 200);
  c.devState.eventError = 0x91100034;
  EXPECT_EQ(NextStatusPicture(c, ranges), 204);
  c.devState.eventError = 0x21100034;
  EXPECT_EQ(NextStatusPicture(c, ranges), 205);
  c.devState.eventError = 0x30000000;  // done: the printing range again
  // The next picture is 201, the one after the 200 shown before the two errors.
  EXPECT_EQ(NextStatusPicture(c, ranges), 201);
  c.portType = kPortNetwork;
  c.devState.eventError = 0x91100034;
  EXPECT_EQ(NextStatusPicture(c, ranges), 214);
  c.usbPort = 1;
  // The USB flag outweighs the network port type, so the local error picture 204 is back.
  EXPECT_EQ(NextStatusPicture(c, ranges), 204);
}

TEST(StatusPollRules, ProgressPercentages) {
  // The share done is measured from start towards end in either direction: from 3000 down to 0, a
  // current value of 750 gives 2250 / 3000 = 75. Values outside the range are held at 0 or 100,
  // and an empty range gives -1.
  struct Case {
    uint32_t start, end, current;
    int percent;
  } cases[] = {{0, 3000, 1500, 50}, {0, 3000, 0, 0}, {0, 3000, 4000, 100}, {3000, 0, 750, 75},
               {3000, 0, 3500, 0},  {5, 5, 5, -1},   {100, 200, 50, 0}};
  for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.start, c.end, c.current), c.percent);
}

TEST(StatusPollRules, StatusTextStrings) {
  CSSetOSVersionForTest(4);
  // One context is changed step by step, so each expectation rests on the fields set before it.
  PrinterContext c;
  EXPECT_EQ(StatusTextString(c, 0xA1100034).id, 0u);  // the error caption
  EXPECT_EQ(StatusTextString(c, 0x80000000).id, 0u);
  EXPECT_EQ(StatusTextString(c, 0x30000000).id, 2048u);  // idle
  c.devState.remote = 1;
  EXPECT_EQ(StatusTextString(c, 0).id, 2055u);
  c.activity = 1;
  EXPECT_EQ(StatusTextString(c, 0).id, 2060u);
  c.devState.remote = 0;
  EXPECT_EQ(StatusTextString(c, 0).id, 2061u);
  c.pagesSent = 2;
  EXPECT_EQ(StatusTextString(c, 0).id, 2049u);
  EXPECT_EQ(StatusTextString(c, 0).format, StatusString::kPages);
  c.activity = 10;
  EXPECT_EQ(StatusTextString(c, 0).id, 2058u);
  EXPECT_EQ(StatusTextString(c, 0).format, StatusString::kPort);
  c.activity = 11;
  EXPECT_EQ(StatusTextString(c, 0).id, 2059u);
  c.usbPort = 1;
  EXPECT_EQ(StatusTextString(c, 0).id, 2062u);
  // The version is set for the whole process, so it is put back for the tests that follow. The
  // expectations above do not end the test on failure, so this line is reached.
  CSSetOSVersionForTest(3);
}

// State 62 with the printer's error text "000000ff": the code 0xFF, shown
// in its modeless form 0x200000FF.
TEST_F(StatusPoll, ThePrintersErrorTextGivesTheCode) {
  Monitor::MonInit(nullptr);
  {
    // The context lives in an inner scope so that it is gone before MonDeInit ends the monitor its
    // clients were opened on.
    PrinterContext c;
    c.Attach(u"Office", u"LPT1:");
    ASSERT_TRUE(c.OpenEngineLink());
    c.OpenMonitorClients();
    c.statusReading = 1;
    watchertest::Script().stateValue = VirtualPrinterLink::kStateErrorText;
    watchertest::Script().errorText = "000000ff";
    std::vector<uint32_t> codes;
    TickActions actions;
    // The tick hands over the code as read, 0xFF. ShowStatusCode then converts it and stores the
    // result in shownCode.
    actions.handleCode = [&](uint32_t code) {
      codes.push_back(code);
      ShowStatusCode(c, code, 2707, 1);
    };
    for (int i = 0; i < 3; ++i) StatusTick(c, actions);
    EXPECT_TRUE(codes.empty()) << "no poll before the fourth tick";
    StatusTick(c, actions);
    EXPECT_EQ(codes, std::vector<uint32_t>{0xFF});
    EXPECT_EQ(c.eventSource, 1);
    EXPECT_EQ(c.shownCode, 0x200000FFu);
    // Code 0 clears the display.
    ShowStatusCode(c, 0, 2754, 0);
    EXPECT_EQ(c.shownCode, 0u);
    c.Destroy();
  }
  Monitor::MonDeInit();
}

}  // namespace
