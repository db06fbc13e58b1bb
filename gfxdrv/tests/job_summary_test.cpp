// The job summary, driven as a user would drive it, on a started job.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/common/settings_store.h"
#include "gfxdrv/job_summary.h"
#include "gfxdrv/tests/dialog_test_util.h"
#include "gfxdrv/tests/job_fixture.h"
#include "monitor/monitor.h"
#include "platform/ui/messages.h"
#include "platform/ui/gdi.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/ui/testing/drawn_picture.h"
#include "platform/win/text.h"
#include "platform/win/clock.h"

using namespace ui;

namespace {

// The dialog as drawn (its snapshot under `name`), with its items placed in
// the picture: the picture holds the whole window, frame and caption too.
struct DialogShot {
  HWND dlg = nullptr;
  drawn_picture::Picture picture;
  POINT origin{};
  RECT Item(int id) const {
    RECT r = gfxtest::ItemRect(dlg, id);
    OffsetRect(&r, origin.x, origin.y);
    return r;
  }
};

DialogShot SnapDialog(HWND dlg, const std::string& name) {
  DialogShot shot;
  shot.dlg = dlg;
  shot.picture = drawn_picture::Snap(dlg, gfxtest::SnapshotPath(name));
  RECT window{};
  GetWindowRect(dlg, &window);
  POINT client{0, 0};
  ClientToScreen(dlg, &client);
  shot.origin = {client.x - window.left, client.y - window.top};
  return shot;
}

std::u16string Respack(uint32_t id) {
  char16_t b[512];
  const int n = Monitor::MonLoadString(id, b, 512);
  return std::u16string(b, n > 0 ? n : 0);
}

struct Media {
  uint16_t id, qualityClass, qualityFlags;
};

// The model's media table read as the capability file gives it.
std::vector<Media> MediaTable(DeviceContext* dc) {
  GPDPARAMS p{6, 0, 0, 0};
  EXPECT_EQ(dc->capabilities->GetPrinterDataStats(&p), 0);
  std::vector<uint8_t> b(p.size);
  EXPECT_EQ(dc->capabilities->GetPrtData(&p, b.data(), p.size), 0);
  std::vector<Media> out;
  for (size_t at = 0; at + 20 <= b.size(); at += 20)
    out.push_back({uint16_t(b[at] | b[at + 1] << 8), uint16_t(b[at + 4] | b[at + 5] << 8), b[at + 6]});
  return out;
}

// The caption of a button: the text right under it, within its width.
std::u16string CaptionUnder(HWND dlg, int id) {
  const RECT b = gfxtest::ItemRect(dlg, id);
  std::u16string caption;
  int nearest = 1 << 30;
  for (HWND w = GetWindow(dlg, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const RECT t = gfxtest::ItemRect(dlg, GetDlgCtrlID(w));
    const int centre = (t.left + t.right) / 2;
    if (t.top >= b.bottom && t.top - b.bottom < nearest && centre > b.left && centre < b.right)
      nearest = t.top - b.bottom, caption = gfxtest::Text(dlg, GetDlgCtrlID(w));
  }
  return caption;
}

class JobSummaryTest : public gfxtest::StartedJobTest {
 protected:
  void SetUp() override {
    StartedJobTest::SetUp();
    test::ClearScript();
    dc->duplexMode = 1;
    dc->copyCount = 3;
    dc->options = kOptionSummary | kNoAutoContinue;
    dc->pageData->quality = 1;
    dc->pageData->pageFlags = 0;
  }
  void TearDown() override {
    test::ClearScript();
    StartedJobTest::TearDown();
  }
  // The summary with the script's actions on the dialog.
  uint16_t Run(std::function<void(HWND)> act) {
    test::WhenIdle([act] { act(test::ModalDialog()); });
    return ShowJobSummaryDialog(dc);
  }
  static uint16_t StoredOptions() {
    int32_t status = 0;
    DriverSettings common(&status, u"Common");
    return common.RetrieveWord(u"Options");
  }
  static void StoreOptions(uint16_t v) {
    int32_t status = 0;
    DriverSettings common(&status, u"Common");
    ASSERT_EQ(common.StoreWord(u"Options", v), 0);
  }
};

TEST_F(JobSummaryTest, ShowsTheJobAndCancelAnswersZero) {
  std::u16string title, document, copies;
  int media_entries = 0;
  bool grey = true, shown = false;
  EXPECT_EQ(Run([&](HWND dlg) {
              title = GetWindowText(dlg);
              document = gfxtest::Text(dlg, 5866);
              copies = gfxtest::Text(dlg, 312);
              media_entries = int(SendDlgItemMessageW(dlg, 5854, CB_GETCOUNT, 0, 0));
              grey = IsDlgButtonChecked(dlg, 5855);
              shown = IsDlgButtonChecked(dlg, 5851);
              ASSERT_EQ(SnapshotWindow(dlg, gfxtest::SnapshotPath("job_summary.png")), win::Status::Ok);
              test::PressDlgItem(dlg, IDCANCEL);
            }),
            0);
  EXPECT_EQ(title, u"Job Summary - Desk on " + std::u16string(dc->portName));
  EXPECT_EQ(document, u"Document: " + std::u16string(dc->documentName));
  EXPECT_EQ(copies, u"3");
  EXPECT_EQ(size_t(media_entries), MediaTable(dc).size());
  EXPECT_FALSE(grey);
  EXPECT_TRUE(shown);
}

// A number of seconds starts the automatic continue; 0 and 60000 leave the
// user all the time (up to the ceiling).
TEST_F(JobSummaryTest, OnlyANumberOfSecondsContinuesByItself) {
  struct Case {
    uint16_t seconds;
    uint32_t wait_ms;
    uint16_t answer;
  } const kCases[] = {{5, 5000, 1}, {0, 61000, 0}, {60000, 61000, 0}, {60000, kUserWaitCeilingMs, 1}};
  for (const Case& c : kCases) {
    win::ManualClock clock;
    dc->options = kOptionSummary | c.seconds;
    test::ClearScript();
    test::WhenIdle([&] { clock.Advance(c.wait_ms); });
    test::WhenIdle([] { test::PressDlgItem(test::ModalDialog(), IDCANCEL); });
    EXPECT_EQ(ShowJobSummaryDialog(dc), c.answer) << c.seconds << " after " << c.wait_ms;
  }
}

TEST_F(JobSummaryTest, PreviewGoesOnWithThePreviewBit) {
  EXPECT_EQ(Run([](HWND dlg) { test::PressDlgItem(dlg, 5852); }), 1);
  EXPECT_EQ(dc->options & kOptionPreview, kOptionPreview);
}

TEST_F(JobSummaryTest, TurningTheSummaryOffIsStoredOnlyOnContinue) {
  StoreOptions(3);
  EXPECT_EQ(Run([](HWND dlg) {
              test::PressDlgItem(dlg, 5851);
              test::PressDlgItem(dlg, IDCANCEL);
            }),
            0);
  EXPECT_EQ(StoredOptions(), 3);
  EXPECT_EQ(dc->options & kOptionSummary, kOptionSummary);
  const auto boxes = test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Respack(3829));
  EXPECT_EQ(boxes[0].text.substr(0, 36), u"The job summary will not be shown ag");

  EXPECT_EQ(Run([](HWND dlg) {
              test::PressDlgItem(dlg, 5851);
              test::PressDlgItem(dlg, IDOK);
            }),
            1);
  EXPECT_EQ(StoredOptions(), 2);
  EXPECT_EQ(dc->options & kOptionSummary, 0u);
}

TEST_F(JobSummaryTest, ChoosingAMediaSetsItsQuality) {
  const std::vector<Media> table = MediaTable(dc);
  ASSERT_FALSE(table.empty());
  for (size_t i = 0; i < table.size(); ++i) {
    std::u16string entry;
    EXPECT_EQ(Run([&](HWND dlg) {
                HWND list = GetDlgItem(dlg, 5854);
                test::Choose(list, int(i));
                char16_t text[128] = {};
                SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                entry = text;
                test::PressDlgItem(dlg, IDOK);
              }),
              1);
    const uint16_t want = table[i].qualityClass == 1 ? 0 : table[i].qualityClass == 4 ? 2 : 1;
    EXPECT_EQ(dc->pageData->quality, want) << i;
    EXPECT_EQ(dc->pageData->media, table[i].id) << i;
    EXPECT_EQ(entry, Respack(512 + (table[i].id & 0xFF))) << i;
  }
}

// The quality each media class gives (the models' media lists hold classes 1
// and 2 only).
TEST(JobSummaryQuality, EachMediaClassGivesItsQuality) {
  const std::pair<uint16_t, uint16_t> kCases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 1}, {0xFFFF, 1}};
  for (const auto& [quality_class, quality] : kCases) EXPECT_EQ(QualityForClass(quality_class), quality) << quality_class;
}

TEST_F(JobSummaryTest, QualityGreyAndCopiesComeBack) {
  EXPECT_EQ(Run([](HWND dlg) {
              test::PressDlgItem(dlg, 372);
              test::PressDlgItem(dlg, 5855);
              test::Scroll(GetDlgItem(dlg, 313), SB_LINEUP);
              test::Scroll(GetDlgItem(dlg, 313), SB_PAGEUP);
              test::Scroll(GetDlgItem(dlg, 313), SB_LINEDOWN);
              test::PressDlgItem(dlg, IDOK);
            }),
            1);
  EXPECT_EQ(dc->pageData->quality, 2);
  EXPECT_EQ(dc->pageData->pageFlags, 2);
  EXPECT_EQ(dc->copyCount, 4);

  struct Case {
    const char16_t* typed;
    uint16_t copies;
  } const kCases[] = {{u"0", 3}, {u"1000", 3}, {u"999", 999}, {u"12", 12}, {u"x", 3}};
  for (const Case& c : kCases) {
    dc->copyCount = 3;
    EXPECT_EQ(Run([&](HWND dlg) {
                SetDlgItemTextW(dlg, 312, c.typed);
                test::PressDlgItem(dlg, IDOK);
              }),
              1);
    EXPECT_EQ(dc->copyCount, c.copies) << std::u16string(c.typed).size();
  }
  // A count outside 1-999 is no valid count (the device mode's merge makes
  // it 1, and the document prints 0 as 1): the summary shows, and the job
  // keeps, the 1 that prints, never a number its 3-character box would cut.
  for (const uint16_t invalid : {0, 1000}) {
    SCOPED_TRACE(invalid);
    dc->copyCount = invalid;
    std::u16string shown;
    EXPECT_EQ(Run([&](HWND dlg) {
                shown = gfxtest::Text(dlg, 312);
                test::PressDlgItem(dlg, IDOK);
              }),
              1);
    EXPECT_EQ(shown, u"1");
    EXPECT_EQ(dc->copyCount, 1);
  }
}

// Each quality button, pressed, is the one drawn sunk in the dialog's
// picture, and the caption under it names the quality the job got.
TEST_F(JobSummaryTest, ThePressedButtonsCaptionNamesTheQualityItChose) {
  const std::u16string kNames[3] = {u"Best", u"Normal", u"Fast"};  // qualities 0, 1, 2
  for (int button : {371, 370, 372}) {
    SCOPED_TRACE(button);
    dc->pageData->quality = button == 370 ? 0 : 1;  // another button is pressed before
    std::vector<int> sunk;
    std::u16string caption;
    EXPECT_EQ(Run([&](HWND dlg) {
                test::PressDlgItem(dlg, button);
                const auto shot = SnapDialog(dlg, "job_summary_" + std::to_string(button) + ".png");
                ASSERT_GT(shot.picture.width, 0);
                // A sunk frame's left edge is the shadow colour, a raised one's the light.
                for (int id : {370, 371, 372}) {
                  const RECT r = shot.Item(id);
                  if (shot.picture.at(r.left, (r.top + r.bottom) / 2) == GetSysColor(COLOR_3DSHADOW)) sunk.push_back(id);
                }
                if (sunk.size() != 1) return;
                caption = CaptionUnder(dlg, sunk[0]);
                test::PressDlgItem(dlg, IDOK);
              }),
              1);
    ASSERT_EQ(sunk, std::vector<int>{button}) << "the pressed button is drawn pressed";
    ASSERT_LE(dc->pageData->quality, 2);
    EXPECT_EQ(caption, kNames[dc->pageData->quality]);
  }
}

// Each quality button's icon, as drawn, shows as many drops as the quality
// its caption names (three for the best), in colour and in grey.
TEST_F(JobSummaryTest, EachQualityIconShowsTheDropsItsCaptionNames) {
  for (uint16_t flags : {0, 2}) {
    SCOPED_TRACE(flags ? "grey only" : "colour");
    dc->pageData->pageFlags = flags;
    std::vector<std::string> faults;
    Run([&](HWND dlg) {
      for (int id : {370, 371, 372}) {
        const std::u16string caption = CaptionUnder(dlg, id);
        const auto shot = drawn_picture::Snap(
            GetDlgItem(dlg, id), gfxtest::SnapshotPath("job_summary_icon_" + std::to_string(id) + "_" +
                                                       std::to_string(flags) + ".png"));
        // The middle of the button, inside its frame.
        const RECT middle{shot.width / 2 - 15, shot.height / 2 - 11, shot.width / 2 + 15, shot.height / 2 + 11};
        const int drops = drawn_picture::CountMarks(shot, middle);
        const int wanted = drawn_picture::DropsForCaption(caption);
        if (wanted < 0 || drops != wanted)
          faults.push_back("button " + std::to_string(id) + " \"" + win::ToUtf8(caption) + "\": " +
                           std::to_string(drops) + " drops");
      }
      test::PressDlgItem(dlg, IDCANCEL);
    });
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  }
}

TEST_F(JobSummaryTest, LockedMediaDisablesItsChoices) {
  dc->pageData->media |= 0x8000;
  dc->pageData->quality = 0;
  dc->report600Dpi = 1;
  bool normal = true, fast = true, media = true, best = false;
  EXPECT_EQ(Run([&](HWND dlg) {
              normal = IsWindowEnabled(GetDlgItem(dlg, 370));
              fast = IsWindowEnabled(GetDlgItem(dlg, 372));
              media = IsWindowEnabled(GetDlgItem(dlg, 5854));
              best = IsWindowEnabled(GetDlgItem(dlg, 371));
              test::PressDlgItem(dlg, 372);
              test::PressDlgItem(dlg, IDOK);
            }),
            1);
  EXPECT_FALSE(normal);
  EXPECT_FALSE(fast);
  EXPECT_FALSE(media);
  EXPECT_TRUE(best) << "the locked media's own quality";
  EXPECT_EQ(dc->pageData->quality, 0) << "a disabled button chooses nothing";
}

// What the dialog's picture shows of one quality button: whether it has a
// frame (its left edge lines are not all the face colour) and how many of its pixels
// are coloured (an icon's ink drops, not the greys of a greyed picture).
struct ButtonLook {
  bool framed = false;
  int coloured = 0;
};

std::map<int, ButtonLook> QualityButtonsAsDrawn(HWND dlg, const std::string& name) {
  std::map<int, ButtonLook> looks;
  const auto shot = SnapDialog(dlg, name);
  EXPECT_GT(shot.picture.width, 0);
  if (shot.picture.width == 0) return looks;
  for (int id : {370, 371, 372}) {
    const RECT r = shot.Item(id);
    ButtonLook& look = looks[id];
    for (int x : {r.left, r.left + 1})  // a frame's two lines
      look.framed = look.framed || shot.picture.at(x, (r.top + r.bottom) / 2) != GetSysColor(COLOR_BTNFACE);
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
      for (int x = r.left + 2; x < r.right - 2; ++x) {
        const COLORREF c = shot.picture.at(x, y);
        if ((c & 0xFF) != ((c >> 8) & 0xFF) || ((c >> 8) & 0xFF) != (c >> 16)) ++look.coloured;
      }
  }
  return looks;
}

// Glossy film prints no draft (its quality rule replaces it): Fast and its
// caption are greyed, drawn without a frame and without the icon's colours,
// and pressing it chooses nothing; plain paper offers it again.
TEST_F(JobSummaryTest, FastIsGreyedOnAMediaThatPrintsNoDraft) {
  const std::vector<Media> table = MediaTable(dc);
  int glossy = -1, plain = -1;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].id == 0x1002) glossy = int(i);
    if (plain < 0 && !(table[i].qualityFlags & 4)) plain = int(i);
  }
  ASSERT_GE(glossy, 0);
  ASSERT_NE(table[glossy].qualityFlags & 4, 0) << "the model's glossy film prints no draft";
  ASSERT_GE(plain, 0);
  dc->pageData->media = 0x1002;
  dc->pageData->quality = 0;
  std::map<int, ButtonLook> greyed, offered;
  bool fast = true, caption = true, fast_again = false, caption_again = false;
  uint16_t after_press = 9;
  EXPECT_EQ(Run([&](HWND dlg) {
              fast = IsWindowEnabled(GetDlgItem(dlg, 372));
              caption = IsWindowEnabled(GetDlgItem(dlg, 5865));
              greyed = QualityButtonsAsDrawn(dlg, "job_summary_no_draft.png");
              test::PressDlgItem(dlg, 372);
              after_press = dc->pageData->quality;
              test::Choose(GetDlgItem(dlg, 5854), plain);
              fast_again = IsWindowEnabled(GetDlgItem(dlg, 372));
              caption_again = IsWindowEnabled(GetDlgItem(dlg, 5865));
              offered = QualityButtonsAsDrawn(dlg, "job_summary_draft.png");
              test::PressDlgItem(dlg, IDCANCEL);
            }),
            0);
  EXPECT_FALSE(fast);
  EXPECT_FALSE(caption);
  EXPECT_FALSE(greyed[372].framed);
  EXPECT_EQ(greyed[372].coloured, 0) << "a greyed picture";
  EXPECT_TRUE(greyed[371].framed);
  EXPECT_GT(greyed[371].coloured, 0) << "Best keeps its colours";
  EXPECT_EQ(after_press, 0) << "the greyed Fast chose nothing";
  EXPECT_TRUE(fast_again);
  EXPECT_TRUE(caption_again);
  EXPECT_TRUE(offered[372].framed);
  EXPECT_GT(offered[372].coloured, 0);
}

}  // namespace
