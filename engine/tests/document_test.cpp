// Documents: the order in which their pages reach the printer, copies,
// two-sided passes, booklets, deferred jobs and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>

#include "engine/document.h"
#include "engine/engine_status.h"
#include "engine/tests/vp_fixture.h"
#include "monitor/monitor.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;
using vptest::VPTest;
using Calls = std::vector<std::string>;

// The buffer starts zeroed, so an id whose load writes nothing comes back as an empty string. A
// test that compares a dialog's text with this result must also check that the text is not empty,
// or two missing strings would match.
std::u16string MonText(uint32_t id) {
  char16_t text[512] = {};
  Monitor::MonLoadString(id, text, 512);
  return text;
}

// A driver page that notes its plays and its release in the log.
class NotedPage : public Page {
 public:
  // Keeps a bare pointer to the log and writes to it as late as the destructor, so the log has to
  // outlive the page. The id is kept as text because it becomes part of the entries, as in
  // "page2.Render(1,0)", which Sides and PageOrders take apart again.
  NotedPage(vptest::CallLog* log, int id) : log_(log), id_(std::to_string(id)) {}
  ~NotedPage() override { log_->Add("page" + id_ + ".Delete"); }
  int32_t Render(DeviceContext* context, uint16_t number, int32_t last, PreviewPageImage* image,
                 int32_t image_only) override {
    EXPECT_EQ(context->currentPage, this);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(image_only, 0);
    // Logged before the answer is looked up, so a play that is told to fail still shows in the
    // log. The lookup key leaves out the arguments: AFailingPageAbortsTheJob sets "page2.Render"
    // to -1105 without knowing the page number.
    log_->Add("page" + id_ + ".Render(" + std::to_string(number) + "," + std::to_string(last) + ")");
    return log_->AnswerOf("page" + id_ + ".Render");
  }
  int32_t Close(DeviceContext*, int32_t dropped) override {
    log_->Add("page" + id_ + ".Close(" + std::to_string(dropped) + ")");
    return 0;
  }

 private:
  vptest::CallLog* log_;
  std::string id_;
};

class Doc : public VPTest {
 protected:
  // Registers pages 1..n in turn.
  int32_t Register(Document* doc, int n) {
    // Ids follow the order of arrival from 1, so "3" in a list of sides means the third page
    // registered. The first nonzero status ends the loop and later pages are not created. The
    // tests never delete these pages themselves; the document does.
    for (int i = 1; i <= n; ++i)
      if (const int32_t st = DocRegisterPage(doc, &job, new NotedPage(&log, i))) return st;
    return 0;
  }
  // The sides that reached the printer: page ids, "B" for a blank side.
  static std::string Sides(const Calls& calls) {
    // For "page12.Render(1,1)" the dot is at 6, so substr(4, 2) yields "12". Closes, deletes and
    // other encapsulator entries add nothing. The trailing space is removed only from a non-empty
    // result, because pop_back on an empty string is undefined.
    std::string out;
    for (const std::string& c : calls) {
      if (c == "enc.PickAndKick") out += "B ";
      else if (c.rfind(".Render(") != std::string::npos) out += c.substr(4, c.find('.') - 4) + " ";
    }
    if (!out.empty()) out.pop_back();
    return out;
  }
  // Matches whole entries with their arguments, so counting "page1.Close(0)" leaves out
  // "page1.Close(1)" and the entries of page 10.
  static long Count(const Calls& calls, const std::string& call) { return std::count(calls.begin(), calls.end(), call); }
};

// Runs each row through a whole document: create, set copies, register, complete. The log is then
// checked twice, first for the order of the sides and then for the life of each page.
TEST_F(Doc, PageOrders) {
  struct Case {
    const char* what;
    int pages;
    uint16_t output;
    uint16_t copies;
    uint16_t layout;
    // With 5 pages and output 0x08, a value of 1 gives "1 3 5 B 4 2", while 0 leaves out the even
    // sides and gives "1 3 5".
    uint32_t secondPass;
    // Five pages printed two-sided need a sixth side, which appears as B. In the two-sided booklet
    // rows each pair of sides adds up to the page count plus one: 8 pages give 4+5, 2+7, 8+1 and
    // 6+3.
    const char* sides;
  } cases[] = {
      {"as they arrive", 3, 0x00, 1, 1, 0, "1 2 3"},
      {"copies in a row", 3, 0x00, 2, 1, 0, "1 1 2 2 3 3"},
      {"reverse", 3, 0x20, 1, 1, 0, "3 2 1"},
      {"collated", 3, 0x10, 2, 1, 0, "1 2 3 1 2 3"},
      {"collated reverse", 3, 0x30, 2, 1, 0, "3 2 1 3 2 1"},
      {"reverse copies in a row", 2, 0x20, 3, 1, 0, "2 2 2 1 1 1"},
      {"two-sided", 5, 0x08, 1, 1, 1, "1 3 5 B 4 2"},
      {"two-sided, no second pass", 5, 0x08, 1, 1, 0, "1 3 5"},
      {"two-sided 0x09", 5, 0x09, 1, 1, 1, "1 3 5 2 4 B"},
      {"two-sided 0x0A", 5, 0x0A, 1, 1, 1, "B 4 2 1 3 5"},
      {"two-sided 0x0B", 4, 0x0B, 1, 1, 1, "4 2 3 1"},
      {"two-sided reverse", 4, 0x28, 1, 1, 1, "3 1 2 4"},
      {"two-sided reverse 0x29", 4, 0x29, 1, 1, 1, "1 3 2 4"},
      {"two-sided reverse 0x2A", 4, 0x2A, 1, 1, 1, "2 4 3 1"},
      {"two-sided collated", 3, 0x18, 2, 1, 1, "1 3 1 3 B 2 B 2"},
      {"one page two-sided", 1, 0x08, 1, 1, 1, "1"},
      {"booklet", 4, 0x00, 1, 32, 0, "1 2 3 4"},
      {"booklet reverse", 4, 0x20, 1, 32, 0, "3 4 1 2"},
      {"booklet two-sided", 4, 0x08, 1, 32, 1, "4 1 2 3"},
      {"booklet two-sided 0x0A", 8, 0x0A, 1, 32, 1, "4 5 2 7 8 1 6 3"},
      {"booklet two-sided 0x28", 8, 0x28, 1, 32, 1, "6 3 8 1 2 7 4 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One job context serves all rows, so both fields are set anew each time; otherwise a booklet
    // row would leave its layout to the next one.
    job.layoutMode = c.layout;
    job.secondPass = c.secondPass;
    Document* doc = nullptr;
    ASSERT_EQ(DocCreate(&doc, &job, 0, c.output), 0);
    ASSERT_EQ(DocSetCopyCount(doc, c.copies), 0);
    // Empties the log of what creation wrote, so the entries taken below come only from
    // registering and completing.
    log.Take();
    ASSERT_EQ(Register(doc, c.pages), 0);
    ASSERT_EQ(DocDocumentComplete(doc, &job), 0);
    const Calls calls = log.Take();
    EXPECT_EQ(Sides(calls), c.sides);
    // Every page is deleted once; each played page is closed once, after its
    // last play, which is the one that says so.
    for (int i = 1; i <= c.pages; ++i) {
      const std::string page = "page" + std::to_string(i);
      EXPECT_EQ(Count(calls, page + ".Delete"), 1) << page;
      // The search runs from the back, so with several copies it finds the final play and not the
      // first.
      auto last = std::find_if(calls.rbegin(), calls.rend(),
                               [&](const std::string& s) { return s.rfind(page + ".Render(", 0) == 0; });
      // A page may never be played: pages 2 and 4 are not when the second pass is off. Such a page
      // must still be deleted, which is checked above, but it has no play to compare a close with.
      if (last == calls.rend()) continue;
      // The entry ends in "1)" when the last flag is set, so the character before the bracket is
      // compared. An entry of another shape yields '?' and fails.
      EXPECT_EQ(last->back() == ')' ? (*last)[last->size() - 2] : '?', '1') << page;
      EXPECT_EQ(Count(calls, page + ".Close(0)"), 1) << page;
      const auto closed = std::find(calls.begin(), calls.end(), page + ".Close(0)");
      // Turns the reverse iterator into a forward index. In a log of 6 entries with the last play
      // at index 2, rend() - last is 3, and one less gives 2.
      EXPECT_GT(closed - calls.begin(), calls.rend() - last - 1) << page;
    }
    EXPECT_EQ(calls.back(), "enc.CloseJob(0)");
    // Sent once per document and not once per copy: the collated two-sided row with 2 copies still
    // expects one. The single two-sided page expects none, as it has no second side to print.
    EXPECT_EQ(Count(calls, "enc.SendBlockCommand(3224371200,0)"), c.secondPass && c.pages > 1 && (c.output & 8) ? 1 : 0);
    DocDestroy(doc);
  }
}

TEST_F(Doc, PagesPlayedAsTheyArriveCarryTheirNumbers) {
  Document* doc = nullptr;
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0), 0);
  ASSERT_EQ(DocSetCopyCount(doc, 3), 0);
  log.Take();
  // With no output options the pages are played inside registration, so the log is full before the
  // document is completed. Copies share one page number: page 1 is rendered three times as number
  // 1.
  ASSERT_EQ(Register(doc, 2), 0);
  // Played at once, three times, the last with its flag, then closed, then
  // dropped from the list.
  EXPECT_EQ(log.Take(), (Calls{"page1.Render(1,0)", "page1.Render(1,0)", "page1.Render(1,1)", "page1.Close(0)",
                               "page1.Close(1)", "page1.Delete", "page2.Render(2,0)", "page2.Render(2,0)",
                               "page2.Render(2,1)", "page2.Close(0)", "page2.Close(1)", "page2.Delete"}));
  // The number the next page would get: two pages have been taken, and their three copies each do
  // not count.
  EXPECT_EQ(doc->RunningPageNumber(), 3);
  EXPECT_EQ(DocDocumentComplete(doc, &job), 0);
  EXPECT_EQ(log.Take(), (Calls{"band.Delete", "enc.CloseJob(0)"}));
  DocDestroy(doc);
}

TEST_F(Doc, OptionChecks) {
  Document* doc = nullptr;
  EXPECT_EQ(DocCreate(&doc, &job, 2, 0), -302);
  // A refused creation must leave the pointer null, since there is then no document to destroy.
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(DocCreate(&doc, &job, 0, 0x40), -303);
  DeviceContext blank;
  EXPECT_EQ(DocCreate(&doc, &blank, 0, 0), -4);
  EXPECT_EQ(DocCreate(&doc, nullptr, 0, 0), -4);
  // Options and context are checked before the job opens, so none of the four refused creations
  // leaves one behind.
  EXPECT_FALSE(vp->JobOpen());

  // 0x02 without 0x08 is dropped with a warning that DocCreate keeps to
  // itself; the pages still play as they arrive.
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0x02), 0);
  EXPECT_EQ(DocGetOutputOptions(doc), 0);
  EXPECT_TRUE(vp->JobOpen());
  log.Take();
  ASSERT_EQ(Register(doc, 1), 0);
  EXPECT_EQ(Sides(log.Take()), "1");

  EXPECT_EQ(DocSetCopyCount(doc, 0), -14);
  // The refused count of 0 leaves the earlier value in place.
  EXPECT_EQ(doc->CopyCount(), 1);
  EXPECT_EQ(DocSetOutputOptions(doc, 0x80), -303);
  // A positive status is a warning and the call still takes effect: 0x22 loses the 0x02 bit, which
  // needs 0x08, and 0x20 is stored. The negative -303 above is a refusal.
  EXPECT_EQ(DocSetOutputOptions(doc, 0x22), 301);
  EXPECT_EQ(DocGetOutputOptions(doc), 0x20);
  EXPECT_EQ(DocSetPresentationOptions(doc, 2), -302);
  EXPECT_EQ(DocSetPresentationOptions(doc, 1), 0);
  EXPECT_EQ(DocGetPresentationOptions(doc), 1);
  EXPECT_EQ(DocRegisterPage(doc, &job, nullptr), -4);
  EXPECT_EQ(DocRegisterPage(nullptr, &job, nullptr), -4);
  EXPECT_EQ(DocDocumentComplete(doc, &job), 0);
  DocDestroy(doc);
  // Destroying or aborting a null document counts as success, unlike registering a page with one,
  // which gives -4.
  EXPECT_EQ(DocDestroy(nullptr), 0);
  EXPECT_EQ(DocAbortDocument(nullptr, &job, 1, 1), 0);
}

TEST_F(Doc, AnEmptyDocumentClosesItsJob) {
  Document* doc = nullptr;
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0x20), 0);
  // Creation puts the handle of the opened job into the context; completion sets it back to 0,
  // even when no page was registered.
  EXPECT_EQ(job.jobHandle, 55u);
  log.Take();
  EXPECT_EQ(DocDocumentComplete(doc, &job), 0);
  EXPECT_EQ(log.Take(), (Calls{"band.Delete", "enc.CloseJob(0)"}));
  EXPECT_FALSE(vp->JobOpen());
  EXPECT_EQ(job.jobHandle, 0u);
  DocDestroy(doc);
}

TEST_F(Doc, HeldPagesGoInFront) {
  // Two settings lead to the same result: presentation 1 on the plain layout, and booklet order 3
  // on layout 32. Each new page goes before the held ones, so the table grows from 1 to 2 1 to 3 2
  // 1, without the reverse option 0x20.
  for (auto [presentation, layout, order] : {std::tuple<uint16_t, uint16_t, uint16_t>{1, 1, 0}, {0, 32, 3}}) {
    job.layoutMode = layout;
    job.bookletOrder = order;
    Document* doc = nullptr;
    ASSERT_EQ(DocCreate(&doc, &job, presentation, 0x10), 0);
    ASSERT_EQ(Register(doc, 3), 0);
    EXPECT_EQ(doc->RegisteredPages(), 3);
    log.Take();
    EXPECT_EQ(DocDocumentComplete(doc, &job), 0);
    EXPECT_EQ(Sides(log.Take()), "3 2 1");
    DocDestroy(doc);
  }
}

TEST_F(Doc, BannerAnnouncesItsLength) {
  job.layoutMode = 4;
  job.bannerPaperIndex = 21;
  Document* doc = nullptr;
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0x10), 0);
  ASSERT_EQ(DocSetCopyCount(doc, 2), 0);
  ASSERT_EQ(Register(doc, 3), 0);
  log.Take();
  ASSERT_EQ(DocDocumentComplete(doc, &job), 0);
  const Calls calls = log.Take();
  ASSERT_FALSE(calls.empty());
  // The command must be the very first entry of completion, ahead of the first page, and it is not
  // repeated between the two collated copies as far as the sides show.
  EXPECT_EQ(calls.front(), "enc.SendBlockCommand(" + std::to_string(0xC0103006u) + ",0)");
  EXPECT_EQ(Sides(calls), "1 2 3 1 2 3");
  DocDestroy(doc);
}

// The driver's document: its preview runs before a deferred job opens.
class PreviewedDocument : public Document {
 public:
  // Output 0x20 holds the pages until completion, so the preview runs while they are still
  // waiting. The base constructor runs before log_ and answer_ are set, so the override must not
  // be needed during construction.
  PreviewedDocument(DeviceContext* context, int32_t* status, vptest::CallLog* log, int32_t answer)
      : Document(context, status, 0, 0x20), log_(log), answer_(answer) {}
  int32_t PreviewDoc(DeviceContext*) override {
    log_->Add("doc.Preview");
    return answer_;
  }

 private:
  vptest::CallLog* log_;
  int32_t answer_;
};

TEST_F(Doc, ADeferredJobOpensAfterThePreview) {
  // This option bit defers the opening: the constructor succeeds without a job. Status starts at 1
  // so that the 0 checked below proves the constructor wrote it.
  job.options |= 0x10000;
  int32_t status = 1;
  PreviewedDocument doc(&job, &status, &log, 0);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(vp->JobOpen());
  ASSERT_EQ(Register(&doc, 2), 0);
  EXPECT_EQ(Sides(log.Take()), "");
  EXPECT_EQ(doc.DocumentComplete(&job), 0);
  const Calls calls = log.Take();
  // Guards the range below, which would run past the end of a shorter log.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3), (Calls{"doc.Preview", "enc.PrepareOpenJob", "enc.OpenJob"}));
  EXPECT_EQ(Sides(calls), "2 1");
  EXPECT_EQ(calls.back(), "enc.CloseJob(0)");
}

TEST_F(Doc, ARefusedPreviewDropsThePages) {
  job.options |= 0x10000;
  int32_t status = 1;
  PreviewedDocument doc(&job, &status, &log, -6);
  ASSERT_EQ(Register(&doc, 2), 0);
  log.Take();
  EXPECT_EQ(doc.DocumentComplete(&job), -6);
  // The pages were never played, so each gets only Close(1) before its deletion, with no Close(0).
  // No job was opened, so no CloseJob follows.
  EXPECT_EQ(log.Take(), (Calls{"doc.Preview", "page1.Close(1)", "page1.Delete", "page2.Close(1)", "page2.Delete"}));
  EXPECT_FALSE(vp->JobOpen());
}

// The user is shown why nothing prints: the error dialog of a refusal.
TEST_F(Doc, APrinterThatCannotPrintTwoSidedRefusesTheDocument) {
  Monitor::MonInit(nullptr);
  ui::test::ClearScript();
  // Creation and registration still succeed with this value; the refusal comes only at completion,
  // as -6.
  caps.basic.word1 = 1;
  Document* doc = nullptr;
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0x08), 0);
  ASSERT_EQ(Register(doc, 2), 0);
  log.Take();
  std::u16string message, caption;
  const fs::path png = testing_support::TestBinDir() / "snapshots" / "two_sided_refused.png";
  fs::create_directories(png.parent_path());
  // Must be queued before completion starts. The dialog is modal, so DocDocumentComplete does not
  // return until this action presses Cancel. A failed ASSERT in here leaves only the lambda, not
  // the test.
  ui::test::WhenIdle([&] {
    ui::HWND dlg = ui::test::ModalDialog();
    ASSERT_NE(dlg, nullptr);
    message = ui::GetWindowText(ui::GetDlgItem(dlg, 521));
    caption = ui::GetWindowText(ui::GetDlgItem(dlg, 522));
    EXPECT_EQ(ui::SnapshotWindow(dlg, png), win::Status::Ok);
    ui::test::PressDlgItem(dlg, ui::IDCANCEL);
  });
  EXPECT_EQ(DocDocumentComplete(doc, &job), -6);
  EXPECT_EQ(ui::test::PendingActions(), 0u) << "no dialog was shown";
  // The general fault, as a refusal shows: its text and caption.
  EXPECT_EQ(message, MonText(0x440));
  EXPECT_EQ(caption, MonText(0x540));
  // Two empty strings would pass the comparisons above, so the message must also hold text.
  EXPECT_FALSE(message.empty());
  EXPECT_GT(fs::file_size(png), 0u);
  const Calls calls = log.Take();
  EXPECT_EQ(Sides(calls), "");
  EXPECT_EQ(calls.back(), "enc.CloseJob(1)");  // the job does not stay open
  EXPECT_FALSE(vp->JobOpen());
  DocDestroy(doc);
  ui::test::ClearScript();
  Monitor::MonDeInit();
}

TEST_F(Doc, AFailingPageAbortsTheJob) {
  Document* doc = nullptr;
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0x20), 0);
  ASSERT_EQ(Register(doc, 3), 0);
  // Reverse order plays 3, then 2, which fails; page 1 is never played but must still be deleted.
  // The job is closed with 1 here, where a normal completion passes 0.
  log.Answer("page2.Render", -1105);
  log.Take();
  EXPECT_EQ(DocDocumentComplete(doc, &job), -1105);
  const Calls calls = log.Take();
  EXPECT_EQ(Sides(calls), "3 2");
  EXPECT_EQ(calls.back(), "enc.CloseJob(1)");
  EXPECT_EQ(Count(calls, "page1.Delete"), 1);
  EXPECT_FALSE(vp->JobOpen());
  // The printer takes the next job.
  Document* next = nullptr;
  EXPECT_EQ(DocCreate(&next, &job, 0, 0), 0);
  DocDestroy(next);
  DocDestroy(doc);
}

TEST_F(Doc, RenderRegisteredPagesPlaysWhatIsHeldNow) {
  Document* doc = nullptr;
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0x20), 0);
  ASSERT_EQ(Register(doc, 2), 0);
  log.Take();
  EXPECT_EQ(DocRenderRegisteredPages(doc, &job), 0);
  EXPECT_EQ(Sides(log.Take()), "2 1");
  // Playing the held pages empties the table but does not end the document, so completion is still
  // needed to close the job.
  EXPECT_EQ(doc->RegisteredPages(), 0);
  EXPECT_EQ(DocDocumentComplete(doc, &job), 0);
  DocDestroy(doc);
}

TEST_F(Doc, PeekingBeyondTheTable) {
  Document* doc = nullptr;
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0x20), 0);
  ASSERT_EQ(Register(doc, 3), 0);
  Page* page = nullptr;
  // Starts at 9 so that the 0 expected after the refused call shows that the index was
  // overwritten.
  uint16_t index = 9;
  // No second pass without two-sided printing.
  EXPECT_EQ(doc->PeekNextPage(&page, &index, 1, 1), -303);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(doc->PeekNextPage(&page, &index, 4, 0), 0);  // n - 4 + 1 = 0: a blank side
  EXPECT_EQ(index, 0);
  // Reverse order again: position 1 of 3 gives 3 - 1 + 1 = 3, the page registered last.
  EXPECT_EQ(doc->PeekNextPage(&page, &index, 1, 0), 0);
  EXPECT_EQ(index, 3);
  EXPECT_NE(page, nullptr);
  DocAbortDocument(doc, &job, 1, 1);
  EXPECT_FALSE(vp->JobOpen());
  DocDestroy(doc);
}

// Positions count from 1. Position 0 gives the first page, and 4 or 9 in a list of three gives the
// last, so only an empty list returns null.
TEST(PageListPeek, ClampsToItsPages) {
  struct Plain : Page {
    int32_t Render(DeviceContext*, uint16_t, int32_t, PreviewPageImage*, int32_t) override { return 0; }
    int32_t Close(DeviceContext*, int32_t) override { return 0; }
  };
  PageList list;
  EXPECT_EQ(list.Peek(1, false, false), nullptr);
  Page* pages[3] = {new Plain, new Plain, new Plain};
  for (Page* p : pages) ASSERT_EQ(list.AddTail(p), 0);
  EXPECT_EQ(list.Peek(0, false, false), pages[0]);
  EXPECT_EQ(list.Peek(2, false, false), pages[1]);
  EXPECT_EQ(list.Peek(3, true, true), pages[2]);
  EXPECT_EQ(list.Peek(4, false, false), pages[2]);
  EXPECT_EQ(list.Peek(9, false, false), pages[2]);
  EXPECT_EQ(list.Peek(1, true, false), pages[0]);
}

}  // namespace
