// The preview areas of the status dialog, drawn by the preview library
// from the job's device mode, and left empty without the library.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/gdi.h"
#include "platform/win/root.h"
#include "watcher/lib/status_preview.h"
#include "watcher/tests/colour_dc.h"
#include "watcher/tests/status_dialog_fixture.h"

namespace {

class StatusPreview : public watchertest::StatusDialog {
 protected:
  void SetUp() override {
    StatusDialog::SetUp();
    // A printer of a model whose capability file offers the preview.
    AddPrinter(u"Desk", u"LPT2:", u"CV Brevant B87 Printer");
    context->Attach(u"Desk", u"LPT2:");
    context->jobDevMode.dmPublic.dmOrientation = 2;
    context->devModeAvailable = 1;
  }
  // Draws the item on a white area; the colour of its corner afterwards.
  ui::COLORREF Draw(int id) {
    const ui::RECT all{0, 0, 60, 40};
    ui::FillRect(dc, &all, static_cast<ui::HBRUSH>(ui::GetStockObject(ui::WHITE_BRUSH)));
    ui::DRAWITEMSTRUCT item{};
    item.CtlID = static_cast<ui::UINT>(id);
    item.hDC = dc;
    item.rcItem = all;
    EXPECT_TRUE(DrawPreviewItem(*context, &item));
    return ui::GetPixel(dc, 0, 0);
  }
  watchertest::ColourDC area{60, 40};
  ui::HDC dc = area.get();
};

TEST_F(StatusPreview, BothAreasAreDrawnOnGreyWhileThePreviewIsShown) {
  ASSERT_TRUE(PreviewShown(*context));
  EXPECT_EQ(Draw(kPreviewSheetItem), 0xC0C0C0u);
  EXPECT_EQ(Draw(kPreviewPageItem), 0xC0C0C0u);
  ui::DRAWITEMSTRUCT other{};
  other.CtlID = 922;
  EXPECT_FALSE(DrawPreviewItem(*context, &other));

  // Not while a maintenance sequence runs, nor without the job's device
  // mode, nor for a model without the preview.
  context->sequence = 1;
  EXPECT_FALSE(PreviewShown(*context));
  EXPECT_EQ(Draw(kPreviewSheetItem), 0xFFFFFFu);
  context->sequence = 0;
  context->devModeAvailable = 0;
  EXPECT_FALSE(PreviewShown(*context));
  context->devModeAvailable = 1;
  context->Attach(u"Office", u"LPT1:");
  EXPECT_FALSE(PreviewShown(*context));
}

TEST_F(StatusPreview, WithoutThePreviewLibraryTheAreasStayEmpty) {
  std::filesystem::remove(win::DriversDir() / "libprevdraw.so");
  ASSERT_TRUE(PreviewShown(*context));
  EXPECT_EQ(Draw(kPreviewSheetItem), 0xFFFFFFu);
  EXPECT_EQ(Draw(kPreviewPageItem), 0xFFFFFFu);
}

}  // namespace
