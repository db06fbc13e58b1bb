// RESPACK's dialog templates: each one makes a dialog with the controls its
// readers address, and a picture of each is written for people to look at.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "comsvc/cs_draw.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"

namespace {

using namespace ui;

// Returns a string of its own, so callers can join several texts with + or pass c_str() on within
// the same statement.
std::u16string Respack(uint32_t id) {
  char16_t buf[512];
  Monitor::MonLoadString(id, buf, 512);
  return buf;
}

// As the dialogs draw their pictures: on the button face.
void DrawBitmapCentred(const DRAWITEMSTRUCT* item, HBITMAP b) {
  // A null bitmap, or a handle that GetObjectW can't describe as a bitmap, draws nothing. Callers
  // can therefore pass a load result without checking it. The caller keeps ownership and deletes
  // the bitmap afterwards.
  BITMAP bm;
  if (!b || GetObjectW(b, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return;
  CSMakeTransparentBitmap(b, item->hDC);
  HDC mem = CreateCompatibleDC(item->hDC);
  HGDIOBJ old = SelectObject(mem, b);
  const RECT& r = item->rcItem;
  // Half the spare space goes on each side: a 40-wide bitmap in a 100-wide item starts 30 from its
  // left edge. A bitmap larger than the item gets a negative offset and sticks out equally on both
  // sides.
  BitBlt(item->hDC, r.left + (r.right - r.left - bm.bmWidth) / 2, r.top + (r.bottom - r.top - bm.bmHeight) / 2,
         bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // The old bitmap goes back before the DC is deleted, which leaves b free for the caller's
  // DeleteObject.
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Shows a template as its dialog would look once filled in: sample texts
// in the controls the code fills, the shared pictures in the owner-drawn
// items.
INT_PTR PreviewProc(HWND dlg, UINT msg, WPARAM, LPARAM lparam) {
  // The same procedure serves every template, so it tells them apart by the controls they hold:
  // 4201 marks the Layout page, 957 the Advanced page and 4788 the banner guide.
  switch (msg) {
    case WM_INITDIALOG: {
      // Keyed by control id. One map covers all the templates, and the loop further down skips ids
      // that the current dialog lacks.
      const std::map<int, std::u16string> samples = {
          {522, Respack(0x591)}, {521, Respack(0x491)}, {5788, Respack(3776) + u" - " + Respack(3777)},
          // The print preview's texts, as it fills them in.
          {31, u"Quarterly report"}, {27, Respack(3808)}, {43, Respack(3820)}, {42, Respack(3813)},
          {26, Respack(3814)}, {58, Respack(3815)}, {59, u"Preparing sheet 1 of 3..."},
          {6001, u"The document \"Quarterly report\" has finished printing on CV Brevant C12 Printer."},
          {6006, u"10:42"}, {6007, u"10:44"},
          {4787, Respack(3508)}, {4776, Respack(3745)}, {4777, Respack(390)}, {4778, Respack(397)},
          {4779, Respack(1536)}, {4782, Respack(3746)}, {4788, Respack(3505)},
          {4789, Respack(3509) + u"6" + Respack(3506)}, {4790, Respack(3510)}, {4791, Respack(3511)},
          {4786, Respack(3507) + u" 5"}, {306, u"Prints the pages as they are laid out."},
      };
      // The pages as they show in one state: the Layout page in Booklet
      // (its paper lists named for it), the Advanced page's own line.
      if (GetDlgItem(dlg, 4201)) {
        SetDlgItemTextW(dlg, 290, Respack(397).c_str());
        SetDlgItemTextW(dlg, 5756, Respack(391).c_str());
        SetDlgItemTextW(dlg, 5754, Respack(379).c_str());
        SetDlgItemTextW(dlg, 306, Respack(387).c_str());
        // Checks the third argument's button and clears the others between the first two ids: here
        // 5769 within 5767 to 5774, then 4201 within 4201 to 4203.
        CheckRadioButton(dlg, 5767, 5774, 5769);
        CheckRadioButton(dlg, 4201, 4203, 4201);
        HWND modes = GetDlgItem(dlg, 297);
        SendMessageW(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Respack(397).c_str()));
        // Index 0 exists only once the string above has been added. Without a selection the closed
        // list would show no text.
        SendMessageW(modes, CB_SETCURSEL, 0, 0);
      }
      if (GetDlgItem(dlg, 957)) SetDlgItemTextW(dlg, 306, Respack(4704).c_str());
      // The error dialog's buttons stand where its placeholder is: the one
      // its sample message names.
      if (HWND b = GetDlgItem(dlg, 13)) SetWindowTextW(b, Respack(1813).c_str());
      // Only empty controls are filled, so text from the template or from the lines above wins. On
      // the Layout page 306 already shows string 387 and keeps it, while a page that leaves 306
      // empty gets the sample sentence.
      for (const auto& [id, text] : samples)
        if (HWND c = GetDlgItem(dlg, id); c && GetWindowText(c).empty()) SetWindowTextW(c, text.c_str());
      if (HWND list = GetDlgItem(dlg, 6012))
        for (const char16_t* s : {u"CV Brevant C11 Printer", u"CV Brevant C12 Printer"})
          SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // TRUE lets the dialog manager put the focus on the first control that can take it.
      return TRUE;
    }
    // Sent for each owner-drawn item when it needs painting. Bitmaps are loaded afresh for each
    // drawing and deleted straight after, so nothing is kept between messages.
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      switch (item->CtlID) {
        case 16:
        case 309:
        case 5781: Monitor::MonDrawCVLogoXP(item); break;
        case 14:
        case 15:
        case 320:
        // BF_TOP alone gives a single etched line along the item's top edge. The cast is sound
        // because DrawEdge changes the rectangle only when BF_ADJUST is given.
        case 5780: DrawEdge(item->hDC, const_cast<RECT*>(&item->rcItem), EDGE_ETCHED, BF_TOP); break;
        case 520: {
          HBITMAP b = Monitor::MonLoadErrorBitmap(0x26415B91);
          DrawBitmapCentred(item, b);
          DeleteObject(b);
          break;
        }
        case 547: {
          // Control 547 appears in several templates. With 4788 present, as in the banner guide,
          // it shows picture 134, otherwise 103.
          HBITMAP b = Monitor::MonLoadPrtResBitmap(GetDlgItem(dlg, 4788) ? 134 : 103);
          DrawBitmapCentred(item, b);
          DeleteObject(b);
          break;
        }
        default: {
          // The feature notice's sample is a booklet; the banner guide's a banner.
          const uint32_t pictures[][2] = {
              {548, 678}, {535, 718}, {4780, GetDlgItem(dlg, 4788) ? 681u : 693u}, {5782, 713}};
          // Each pair is a control id and the bitmap it shows. An id outside the table draws
          // nothing here and falls through to the button test below.
          for (const auto& p : pictures)
            if (item->CtlID == p[0]) {
              HBITMAP b = Monitor::MonLoadMonBitmap(p[1]);
              DrawBitmapCentred(item, b);
              DeleteObject(b);
            }
          // Stands in for owner-drawn buttons 4000 to 4024, both ends included, with a white box
          // framed in black. On the billboard 4012 and 4024 are inside the range and 4064 is
          // outside it.
          if (item->CtlType == ODT_BUTTON && item->CtlID >= 4000 && item->CtlID <= 4024) {
            FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            FrameRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
          }
          break;
        }
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

class RespackTest : public testing_support::RootTest {
 protected:
  // The tests read their strings and templates through Monitor, so it is initialised before either
  // body runs.
  void SetUp() override {
    RootTest::SetUp();
    Monitor::MonInit(nullptr);
  }
  void TearDown() override {
    Monitor::MonDeInit();
    ui::test::ClearScript();
    RootTest::TearDown();
  }
};

// One row per dialog template. The test loads it by id and uses name in the failure trace and the
// PNG's file name, so names must differ or a later picture would overwrite an earlier one.
struct Template {
  uint16_t id;
  const char* name;
  // Only the presence of these ids is checked. Further controls in the template are not reported.
  std::vector<int> controls;  // the ids its readers address
  // Controls its program hides in the state pictured (those that share a
  // place with the ones shown), and those it gives the dialog's font in
  // normal weight.
  std::vector<int> hidden{};
  // Neither this list nor hidden is checked for presence. An id that should be proved to exist has
  // to stand in controls too, as 970 and 1000 on the Advanced page do not.
  std::vector<int> normal{};
};

// Both ends are included: Range(5783, 5788) gives six ids. A last below first gives an empty list.
std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int id = first; id <= last; ++id) out.push_back(id);
  return out;
}

// Appends the lists in the order given and keeps repeats, which lets a row mix single ids with
// ranges.
std::vector<int> Joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Fields left out at the end of a row are empty, so such a dialog is pictured with nothing hidden
// and its fonts untouched.
const Template kTemplates[] = {
    {101, "about", {1, 5780, 5781, 5782, 5783, 5784, 5785, 5786, 5787, 5788}, {}, Range(5783, 5788)},
    {117, "error", {13, 14, 15, 16, 520, 521, 522}, {}, {521}},
    {6000, "message", {6001}},
    {6005, "job_notice", {1, 6001, 6006, 6007, 6008, 6009, 6010}},
    {6011, "select_printer", {1, 6001, 6012}},
    {4775, "feature", {1, 2, 309, 4776, 4777, 4778, 4779, 4780, 4781, 4782, 4787}, {},
     {4782, 4776, 4777, 4778, 4779, 1, 2}},
    {449, "banner", {1, 2, 309, 534, 535, 536, 537, 547, 548, 549, 4777, 4780, 4781, 4786, 4788, 4789, 4790, 4791}, {},
     {4782, 4776, 4777, 4786, 4789, 4790, 4791, 1, 2, 534}},
    {153, "two_sided_top", {2, 531, 532, 533, 534, 535, 536, 537, 538, 539, 547, 548, 549, 955}},
    {154, "two_sided_front", {2, 531, 532, 533, 535, 536, 537, 538, 539, 547, 548, 549, 955}},
    {3999, "billboard", {1, 2, 241, 4000, 4012, 4024, 4064}},
    {5850, "job_summary", {1, 2, 53, 309, 312, 313, 370, 371, 372, 5851, 5852, 5854, 5855, 5858, 5859, 5860, 5861,
                           5862, 5863, 5864, 5865, 5866, 5886, 5887, 5888, 5889, 5890, 5891}},
    {4900, "print_preview", {25, 26, 27, 30, 31, 42, 43, 47, 58, 59, 75, 91}, {91}, {31, 42, 59, 27, 43, 91}},
    {187, "page_setup", {53, 241, 306, 309, 5651, 305, 310, 312, 313, 316, 317, 318, 370, 371, 372, 400, 401, 436, 510}},
    {198, "page_layout", {53, 241, 306, 290, 299, 5500, 5504, 5600, 5603, 5767, 5774, 4201, 4205, 4206, 956, 262, 263, 264, 265, 386},
     Joined({{299, 956, 378, 409, 386, 406, 262, 263, 264, 265, 376, 5655, 5766}, Range(5500, 5507), Range(5600, 5603)})},
    {199, "page_features", {53, 241, 315, 330, 331, 321, 460, 461, 503, 332, 304}},
    {188, "page_advanced", {53, 241, 957, 958, 959, 960, 5761, 5762, 5763, 966, 5760}, {966, 5760, 970, 1000}},
    {181, "page_options", {780, 781, 782, 783, 784, 785, 786, 788}},
    {182, "page_options_182", {760, 761, 762, 763, 764, 765, 766, 767, 768, 770}},
    {183, "page_options_183", {790, 791, 792, 793, 794, 796}},
    {184, "page_options_184", {780, 786}},
    {5950, "page_layout_large", {5767, 262}},
    {5951, "page_features_large", {315}},
    {5952, "page_setup_large", {370}},
    {5953, "page_options_large", {780}},
};

TEST_F(RespackTest, EveryTemplateMakesItsDialogAndIsPictured) {
  for (const Template& t : kTemplates) {
    SCOPED_TRACE(t.name);
    win::DialogTemplate tmpl;
    // An ASSERT ends the whole loop, so a template that can't be decoded also keeps the rows after
    // it from being tested. The control and snapshot checks use EXPECT and let the loop go on.
    ASSERT_EQ(win::DecodeDialogTemplate(FindDialogTemplate(Monitor::GetResModule(), MAKEINTRESOURCEW(t.id)), &tmpl),
              win::Status::Ok);
    // Pages are children of the property sheet; here they stand alone.
    if (tmpl.style & WS_CHILD) tmpl.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    // Every template is encoded again, whether its style was changed or not, so the dialog is
    // built from the decoded form and exercises both directions. The bytes must outlive the create
    // call, which reads them through a bare pointer.
    const std::vector<uint8_t> bytes = win::EncodeDialogTemplate(tmpl);
    // WM_INITDIALOG reaches PreviewProc inside this call, so the sample texts are already in place
    // when it returns. The dialog is modeless and needs DestroyWindow at the end of the round.
    HWND dlg = CreateDialogIndirectParamW(Monitor::GetResModule(), reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                          nullptr, PreviewProc, 0);
    ASSERT_NE(dlg, nullptr);
    for (int id : t.controls) EXPECT_NE(GetDlgItem(dlg, id), nullptr) << "control " << id;
    for (int id : t.hidden) ShowWindow(GetDlgItem(dlg, id), SW_HIDE);
    LOGFONTW face{};
    // Copies the description of the dialog's own font, so that the new one differs from it in
    // weight alone and keeps face and height.
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(dlg, WM_GETFONT, 0, 0)), sizeof face, &face);
    face.lfWeight = FW_NORMAL;
    HFONT normal = CreateFontIndirectW(&face);
    for (int id : t.normal) SendDlgItemMessageW(dlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(normal), 0);
    // Shown only after hiding and font changes are done, so the snapshot has the final state.
    ShowWindow(dlg, SW_SHOWNORMAL);
    const auto png = testing_support::TestBinDir() / "snapshots" / ("respack_" + std::string(t.name) + ".png");
    std::filesystem::create_directories(png.parent_path());
    EXPECT_EQ(SnapshotWindow(dlg, png), win::Status::Ok);
    // The window goes before the font: WM_SETFONT does not hand over ownership, and the controls
    // use the handle as long as they live.
    DestroyWindow(dlg);
    DeleteObject(normal);
  }
}

// Every paper of the conversion table and every paper source has its name
// in RESPACK, each paper's name distinct from the others' unless the table
// shares it.
TEST_F(RespackTest, EveryPaperAndSourceHasItsName) {
  // Keyed by string id, and emplace ignores an id already present. Papers that the table sends to
  // the same string therefore count once.
  std::map<uint16_t, std::u16string> names;
  for (uint16_t paper = 0; paper < 32; ++paper) {
    uint16_t id = 0;
    ASSERT_EQ(VPCapabilities::ConvertPaperSizes(7, paper, &id), 0) << paper;
    const std::u16string name = Respack(id);
    EXPECT_FALSE(name.empty()) << "paper " << paper << ", string " << id;
    names.emplace(id, name);
  }
  std::set<std::u16string> distinct;
  // Finds equal texts under different ids. If two papers both convert to string 500 there is one
  // entry and no failure, but if strings 500 and 501 hold the same words the second insert returns
  // false.
  for (const auto& [id, name] : names) EXPECT_TRUE(distinct.insert(name).second) << "string " << id;
  // Unlike papers, sources are a chosen list of values and not a run from zero. Their names need
  // only be non-empty, and two alike would pass.
  for (uint32_t bin : {1u, 2u, 4u, 5u, 7u, 9u, 10u}) {
    uint32_t id = 0;
    ASSERT_EQ(VPCapabilities::ConvertPaperBins(9, bin, &id), 0) << bin;
    EXPECT_FALSE(Respack(id).empty()) << "bin " << bin;
  }
}

}  // namespace
