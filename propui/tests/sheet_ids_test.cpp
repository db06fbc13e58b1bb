// Every id the document sheet names exists: the texts in RESPACK, the
// controls in the page templates of RESPACK, the pictures in PROPUI's own
// resources, for the sheet of every model as it is bound.
#include <set>
#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/win/dialog_template.h"
#include "platform/win/module.h"
#include "propui/buttons.h"
#include "propui/doc_property_sheet.h"
#include "propui/rule_tables.h"
#include "propui/sheet_controls.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

class SheetIds : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    ASSERT_EQ(win::Module::Load(u"RESPACK.DLL", &respack_), win::Status::Ok);
  }
  void TearDown() override {
    if (propui_) win::Module::Free(propui_);
    win::Module::Free(respack_);
    PropuiTest::TearDown();
  }
  bool HasText(uint16_t id) const {
    char16_t buffer[8] = {};
    return ui::LoadStringW(respack_, id, buffer, 8) > 0;
  }
  // The control ids of a page template; empty when RESPACK lacks it.
  std::set<int> TemplateControls(uint16_t page) const {
    win::DialogTemplate t;
    std::set<int> ids;
    if (win::DecodeDialogTemplate(ui::FindDialogTemplate(respack_, ui::MAKEINTRESOURCEW(page)), &t) != win::Status::Ok)
      return ids;
    for (const auto& control : t.controls) ids.insert(control.id);
    return ids;
  }
  // A picture of the picture table that PROPUI's resources hold in its kind.
  bool HasPicture(uint16_t id) const {
    BitmapAttributes a{};
    if (!LookupBitmapAttributes(id, &a)) return false;
    if (a.kind == 1) {
      ui::HICON icon = ui::LoadIconW(propui_, ui::MAKEINTRESOURCEW(id));
      if (icon) ui::DestroyIcon(icon);
      return icon != nullptr;
    }
    ui::HBITMAP bitmap = ui::LoadBitmapW(propui_, ui::MAKEINTRESOURCEW(id));
    if (bitmap) ui::DeleteObject(bitmap);
    return bitmap != nullptr;
  }

  win::Module* respack_ = nullptr;
  win::Module* propui_ = nullptr;
};

// The pictures a binding row names, by the class that shows them.
std::vector<uint16_t> PicturesOf(const ControlBinding& b) {
  using C = CtrlClass;
  switch (b.cls) {
    case C::kImage: case C::kModeImageLink: case C::kModePicture: case C::kPanelImage: case C::kLayoutImage:
    case C::kPictureRadio: case C::kModeRadio: case C::kScaleRadio: case C::kPanelModeRadio:
      return {b.a};
    case C::kDualImageRadio: case C::kLinkedDualImageRadio: return {b.a, b.b};
    default: return {};
  }
}

const struct {
  const char16_t* model;
  const char16_t* printer;
} kModels[] = {{u"CV Brevant B87 Printer", u"Basic"}, {u"CV Brevant C10 Printer", u"C10"},
               {u"CV Brevant C11 Printer", u"C11"}, {u"QRT VX40 Printer", u"VX40"},
               {u"CV Brevant C12 Printer", u"C12"}, {u"CV Pellam Printer", u"Pellam"}};

// Each control of each model's sheet: its control id in a page template
// (its own page's for the per-page ones), its text, and the texts of the
// entries its list starts with.
TEST_F(SheetIds, ControlsAndTextsOfEveryModelsSheet) {
  std::set<int> every_page;
  for (uint16_t page : {187, 198, 199, 188, 181, 182, 183, 184, 5950, 5951, 5952, 5953}) {
    const std::set<int> ids = TemplateControls(page);
    EXPECT_FALSE(ids.empty()) << page;
    every_page.insert(ids.begin(), ids.end());
  }
  for (const auto& m : kModels) {
    SCOPED_TRACE(std::string(win::ToUtf8(m.model)));
    AddPrinter(m.printer, u"LPT3:", m.model);
    auto sheet = MakeSheet(m.printer, u"LPT3:");
    ASSERT_FALSE(sheet->Pages().empty());
    for (BaseCtrl* c : sheet->Controls()) {
      const uint16_t page = c->GetPageId();
      if (page == BaseWnd::kAnyPage) {
        EXPECT_TRUE(!c->GetCtrlId() || every_page.count(c->GetCtrlId())) << c->GetItemId() << " / " << c->GetCtrlId();
      } else {
        ASSERT_LT(page, sheet->Pages().size());
        const uint16_t page_template = sheet->Pages()[page].GetTemplateId();
        EXPECT_TRUE(TemplateControls(page_template).count(c->GetCtrlId()))
            << c->GetItemId() << " / " << c->GetCtrlId() << " on " << page_template;
      }
      EXPECT_TRUE(!c->GetTextId() || HasText(c->GetTextId())) << c->GetItemId() << " text " << c->GetTextId();
      auto* list = dynamic_cast<ListCtrl*>(c);
      const KeyedList* items = list ? list->GetItems() : nullptr;
      for (uint16_t i = 0; items && i < items->GetCount(); ++i) {
        uint16_t text = 0, value = 0;
        items->GetItemAt(&text, &value, i);
        EXPECT_TRUE(!text || HasText(text)) << c->GetItemId() << " entry " << i << " text " << text;
      }
    }
  }
}

// The binding table's pictures, the mode pictures and the status pictures
// are rows of the picture table, and every row of it is a picture of its
// kind in PROPUI's resources; the status line's hints, the mode captions
// and the Advanced page's line are texts.
TEST_F(SheetIds, PicturesAndHints) {
  ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui_), win::Status::Ok);
  for (const ControlBinding& b : SheetBindings())
    for (uint16_t id : PicturesOf(b)) EXPECT_TRUE(LookupBitmapAttributes(id, nullptr)) << b.item << " picture " << id;
  for (uint16_t id : {633, 634, 635, 636, 712, 5821, 690, 697, 688, 693, 694, 691, 689, 681, 774})
    EXPECT_TRUE(LookupBitmapAttributes(id, nullptr)) << id;
  for (const BitmapAttributes& row : kBitmapAttributeTable) EXPECT_TRUE(!row.id || HasPicture(row.id)) << row.id;
  // The slider's thumb is drawn as a bitmap of its own.
  ui::HBITMAP thumb = ui::LoadBitmapW(propui_, ui::MAKEINTRESOURCEW(715));
  EXPECT_TRUE(thumb);
  ui::DeleteObject(thumb);
  for (const HelpRow& row : kHelpTable) EXPECT_TRUE(!row.text || HasText(row.text)) << row.item << " hint " << row.text;
  for (uint16_t mode : kModeColumns) EXPECT_TRUE(HasText(ModeCaptionId(mode))) << mode;
  EXPECT_TRUE(HasText(4704));
}

}  // namespace
