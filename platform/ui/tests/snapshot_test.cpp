// Pictures of dialogs, for people to look at.
#include <png.h>

#include "platform/ui/print_dc.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tests/ui_test_support.h"

namespace {

using namespace ui;
using ui_test::UiTest;

// Pixels are stored row by row from the top, three bytes each and no padding. At() checks no
// bounds, so x and y must lie inside the picture; with a width of 10, pixel (2, 1) starts at byte
// (1 * 10 + 2) * 3 = 36.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  COLORREF At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};

bool ReadPng(const std::filesystem::path& p, Png* out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
  // The format has to be set between the two libpng calls, because PNG_IMAGE_SIZE below and the
  // layout of the final read both depend on it.
  img.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(img.width), out->height = static_cast<int>(img.height);
  out->rgb.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 asks libpng for tightly packed rows, which is the layout At() counts on.
  return png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

// Fills the controls of the sample dialog and paints its owner-drawn one. TRUE tells the dialog
// manager that a message was dealt with; whatever is not listed gets FALSE and the default
// handling.
INT_PTR SampleProc(HWND dlg, UINT msg, WPARAM, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG: {
      CheckRadioButton(dlg, 1011, 1013, 1012);
      CheckDlgButton(dlg, 1014, BST_CHECKED);
      SendDlgItemMessageW(dlg, 1017, SBM_SETRANGE, 0, 999);
      for (const char16_t* s : {u"Letter", u"A4 210 x 297 mm", u"Envelope #10"})
        SendDlgItemMessageW(dlg, 1019, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // Selections are indexes from 0 into strings already added, so this has to follow the loop;
      // 1 picks the A4 entry.
      SendDlgItemMessageW(dlg, 1019, CB_SETCURSEL, 1, 0);
      for (const char16_t* s : {u"Brevant C11\tLPT1:", u"Brevant C12\tLPT2:", u"Office\t\\\\server\\c12"})
        SendDlgItemMessageW(dlg, 1021, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      // One tab stop, in dialog units, lines up the parts that follow the tab character in the
      // three list entries.
      int stops[1] = {60};
      SendDlgItemMessageW(dlg, 1021, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
      SendDlgItemMessageW(dlg, 1021, LB_SETCURSEL, 0, 0);
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
      // A small picture: a page with three ink bars.
      FillRect(d->hDC, &d->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(d->hDC, &d->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      COLORREF inks[3] = {RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0)};
      for (int i = 0; i < 3; ++i) {
        HBRUSH b = CreateSolidBrush(inks[i]);
        // Bars are 4 pixels high and start 6 apart: rows 4 to 7, 10 to 13 and 16 to 19 below the
        // item's top. The snapshot test reads a pixel of the first one, so moving the bars means
        // moving that point too.
        RECT r{d->rcItem.left + 4, d->rcItem.top + 4 + 6 * i, d->rcItem.right - 4, d->rcItem.top + 8 + 6 * i};
        FillRect(d->hDC, &r, b);
        DeleteObject(b);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

TEST_F(UiTest, SnapshotOfASampleDialogShowsItsFrameControlsAndText) {
  HWND dlg = CreateDialogParamW(Resources(), MAKEINTRESOURCEW(100), nullptr, SampleProc, 0);
  ASSERT_TRUE(dlg);
  ShowWindow(dlg, SW_SHOWNORMAL);
  auto path = ui_test::SnapshotDir() / "sample_dialog.png";
  ASSERT_EQ(SnapshotWindow(dlg, path), win::Status::Ok);
  Png png;
  ASSERT_TRUE(ReadPng(path, &png));
  RECT wr;
  GetWindowRect(dlg, &wr);
  // The picture covers the whole window, frame included. A screen position therefore becomes a
  // pixel by subtracting wr.left and wr.top, as the checks below do.
  EXPECT_EQ(png.width, wr.right - wr.left);
  EXPECT_EQ(png.height, wr.bottom - wr.top);
  // The caption bar of the active window, the face of the dialog.
  EXPECT_EQ(png.At(png.width / 2, 8), GetSysColor(COLOR_ACTIVECAPTION));
  POINT face{4, png.height - 8};
  EXPECT_EQ(png.At(face.x, face.y), GetSysColor(COLOR_BTNFACE));
  // The owner-drawn picture and the dark pixels of the text beside it.
  RECT pic;
  GetWindowRect(GetDlgItem(dlg, 1023), &pic);
  // Six across and five down falls inside the first bar of SampleProc, which begins 4 pixels in
  // from the left and the top.
  EXPECT_EQ(png.At(pic.left - wr.left + 6, pic.top - wr.top + 5), RGB(0, 255, 255));
  RECT label;
  GetWindowRect(GetDlgItem(dlg, 1024), &label);
  // The exact glyph shapes are not compared. More than 100 pixels with a red value under 64 is
  // taken as proof that text was drawn.
  int dark = 0;
  for (int y = label.top; y < label.bottom; ++y)
    for (int x = label.left; x < label.right; ++x)
      if (GetRValue(png.At(x - wr.left, y - wr.top)) < 64) ++dark;
  EXPECT_GT(dark, 100);
  DestroyWindow(dlg);
}

TEST_F(UiTest, PrintingContextsKeepEachPageAsAPicture) {
  // A context without a driver name is refused.
  EXPECT_EQ(CreateDCW(nullptr, u"", nullptr, nullptr), nullptr);
  HDC dc = CreateDCW(u"drv", u"Desk/../x", u"LPT1:", nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), kPrintPageWidth);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), kPrintPageHeight);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), kPrintDpi);
  EXPECT_EQ(StartPage(dc), SP_ERROR) << "no document yet";
  DOCINFOW info;
  info.lpszDocName = u"test";
  // StartDocW answers the document's number, which also becomes the first part of its page files'
  // names.
  ASSERT_EQ(StartDocW(dc, &info), 1);
  EXPECT_EQ(StartDocW(dc, &info), SP_ERROR) << "one document at a time";
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR) << "inside a page";
    const RECT mark{100, 100, 200, 150};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // Only the second page gets the mark. Both are later read at (150, 120), inside the rectangle,
    // so the first also proves that nothing carries over between pages.
    if (page == 1) FillRect(dc, &mark, black);
    DeleteObject(black);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // The printer's name cannot lead out of its folder.
  const auto folder = PrintedPagesFolder(u"Desk/../x");
  // Each of the four characters of "/../" turns into an underscore, which leaves a single folder
  // name.
  EXPECT_EQ(folder.filename().string(), "Desk____x");
  Png first, second;
  // Page files are named by document and page number, both counted from 1.
  ASSERT_TRUE(ReadPng(folder / "1-1.png", &first));
  ASSERT_TRUE(ReadPng(folder / "1-2.png", &second));
  EXPECT_EQ(first.width, kPrintPageWidth);
  EXPECT_EQ(first.At(150, 120), RGB(255, 255, 255)) << "each page starts white";
  EXPECT_EQ(second.At(150, 120), RGB(0, 0, 0));
  // The pages are the user's alone, as everything under the root.
  EXPECT_EQ(testing_support::OpenToOthers(folder.parent_path()), std::vector<std::string>{});

  // The next document gets the next number; a refusing abort procedure
  // ends it at its first page.
  dc = CreateDCW(u"drv", u"Desk/../x", u"LPT1:", nullptr);
  SetAbortProc(dc, [](HDC, int) -> BOOL { return FALSE; });
  // The number goes on from the first document although this is a new context.
  EXPECT_EQ(StartDocW(dc, &info), 2);
  ASSERT_GT(StartPage(dc), 0);
  // The abort procedure's FALSE makes this call fail and ends the document, so the EndDoc after it
  // has nothing left to end.
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(EndDoc(dc), SP_ERROR) << "the document was aborted";
  DeleteDC(dc);
}

}  // namespace
