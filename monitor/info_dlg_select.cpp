// The printer choice: the entry last chosen ("WinHelpPrinterModel") comes
// up selected, and the entry chosen now is remembered.
#include "engine/common/settings_store.h"
#include "monitor/info_dlgs.h"
#include "monitor/mon_dlg_util.h"
#include "platform/ui/dialog.h"

using namespace ui;

namespace {

constexpr int kFonts[] = {6001, 6012, 0};
constexpr int kCloses[] = {1, 0};
constexpr int kListBox = 6012;
constexpr uint32_t kRemembered = 64;  // 63 characters and the terminator
constexpr char16_t kKey[] = u"WinHelpPrinterModel";

}  // namespace

SelectPrinterDlgProc::SelectPrinterDlgProc(MonitorClient client, DialogCode code, HWND owner)
    : InfoDlgProc(client, code, owner, 6011, kFonts, kCloses) {}

void SelectPrinterDlgProc::SetPrinterList(const CISStringList* list) { list_ = list; }

int SelectPrinterDlgProc::GetSelectedIndex() { return chosen_; }

LRESULT SelectPrinterDlgProc::OnInitDialog(HWND hwnd, HWND focus, LPARAM param) {
  list_box_ = GetDlgItem(hwnd, kListBox);
  // The buffer holds kRemembered characters and starts empty; a failed read empties it again, so
  // part of a name can't match below.
  char16_t last[kRemembered] = {};
  {
    int32_t err = 0;
    DriverSettings common(&err, u"Common");
    if (err == 0 && common.RetrieveStr(kKey, last, kRemembered) != 0) last[0] = 0;
  }
  int select = 0;
  bool found = false;
  const int count = list_ ? list_->Count() : 0;
  // The list counts from 1 and the rows from 0, so entry 3 lands in row 2 as long as the list box
  // doesn't sort. A null name still gets an empty row, which keeps later rows in step.
  for (int i = 1; i <= count; ++i) {
    const char16_t* name = list_->Find(static_cast<uint8_t>(i));
    SendMessageW(list_box_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : u""));
    // The first match wins when names repeat; with no match, row 0 is selected.
    if (!found && name && last[0] && mon::SameTextNoCase(name, last)) select = i - 1, found = true;
  }
  if (count > 0) SendMessageW(list_box_, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
  return InfoDlgProc::OnInitDialog(hwnd, focus, param);
}

// Reads the selection before the base class closes the dialog, and stores it whatever `result` is.
// Without a live list box or a selection, chosen_ keeps its earlier value.
void SelectPrinterDlgProc::CloseDialog(int result, BOOL valid) {
  const LRESULT sel = IsWindow(list_box_) ? SendMessageW(list_box_, LB_GETCURSEL, 0, 0) : LB_ERR;
  // Row 254 gives 255, the largest a uint8_t holds; row 255 would wrap to 0, which means none.
  if (sel != LB_ERR && sel >= 0 && sel < 255) {
    chosen_ = static_cast<uint8_t>(sel + 1);
    const LRESULT len = SendMessageW(list_box_, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
    // LB_GETTEXT also writes a terminator, so a 5-character name needs 6 places; the resize below
    // drops the extra one.
    std::u16string text(static_cast<size_t>(len > 0 ? len : 0) + 1, u'\0');
    SendMessageW(list_box_, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    int32_t err = 0;
    DriverSettings common(&err, u"Common");
    if (err == 0) common.StoreStr(kKey, text.c_str());
  }
  InfoDlgProc::CloseDialog(result, valid);
}
