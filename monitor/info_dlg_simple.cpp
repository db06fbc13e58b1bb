// The message and the job notice.
#include "engine/common/settings_store.h"
#include "monitor/info_dlgs.h"
#include "monitor/mon_dlg_util.h"
#include "platform/ui/dialog.h"

using namespace ui;

namespace {

constexpr int kMessageFonts[] = {6001, 0};
constexpr int kNoList[] = {0};
constexpr int kJobFonts[] = {6001, 6006, 6007, 6009, 6010, 6008, 1, 0};
constexpr int kJobCloses[] = {1, 0};
constexpr int kText = 6001, kFirstTime = 6006, kSecondTime = 6007, kKeepTelling = 6008;
constexpr uint32_t kOneJobFormat = 3782, kJobsFormat = 3781;

// Turns null into empty text, and the copy lets the caller's buffer go once the setter returns.
std::u16string Copy(const char16_t* text) { return text ? text : u""; }

}  // namespace

// ---- the message -------------------------------------------------------------

SimpleDlgProc::SimpleDlgProc(MonitorClient client, DialogCode code, HWND owner)
    : InfoDlgProc(client, code, owner, 6000, kMessageFonts, kNoList) {}

// Puts in the texts that were set before the window existed. An empty caption leaves the
// template's own title, while an empty message clears the text control.
LRESULT SimpleDlgProc::OnInitDialog(HWND hwnd, HWND focus, LPARAM param) {
  if (!caption_.empty()) SetWindowTextW(hwnd, caption_.c_str());
  SetDlgItemTextW(hwnd, kText, message_.c_str());
  return InfoDlgProc::OnInitDialog(hwnd, focus, param);
}

// Works before and after opening: the text is kept for OnInitDialog, and a window already open is
// changed at once.
void SimpleDlgProc::SetCaption(const char16_t* text) {
  caption_ = Copy(text);
  if (IsWindow(dlg_)) SetWindowTextW(dlg_, caption_.c_str());
}

void SimpleDlgProc::SetMessage(const char16_t* text) {
  message_ = Copy(text);
  if (IsWindow(dlg_)) SetDlgItemTextW(dlg_, kText, message_.c_str());
}

void SimpleDlgProc::SetButtonStrIDs(const uint16_t* ids) { buttons_ = ids; }

// ---- the job notice ------------------------------------------------------------

JobNotifyDlgProc::JobNotifyDlgProc(MonitorClient client, DialogCode code, HWND owner)
    : InfoDlgProc(client, code, owner, 6005, kJobFonts, kJobCloses) {}

LRESULT JobNotifyDlgProc::OnInitDialog(HWND hwnd, HWND focus, LPARAM param) {
  // The box comes up ticked at each opening; the stored "JobDone" value isn't read here.
  CheckDlgButton(hwnd, kKeepTelling, BST_CHECKED);
  if (!caption_.empty()) SetWindowTextW(hwnd, caption_.c_str());
  SetDlgItemTextW(hwnd, kFirstTime, first_.c_str());
  SetDlgItemTextW(hwnd, kSecondTime, second_.c_str());
  // UpdateMsgText does nothing unless dlg_ is a window, so the handle must be set before the call
  // below, or a count set before opening would not show.
  dlg_ = hwnd;
  // A count of 0 leaves the template's text as it is at opening, whereas SetJobCount(0) on an open
  // dialog does rewrite it.
  if (count_ > 0) UpdateMsgText();
  return InfoDlgProc::OnInitDialog(hwnd, focus, param);
}

// The box must be read while the window still exists, so this comes before the base class closes
// it. The value is stored whatever `result` is: 1 for ticked, 0 for not.
void JobNotifyDlgProc::CloseDialog(int result, BOOL valid) {
  int32_t err = 0;
  DriverSettings common(&err, u"Common");
  if (err == 0 && IsWindow(dlg_))
    common.StoreWord(u"JobDone", IsDlgButtonChecked(dlg_, kKeepTelling) == BST_CHECKED ? 1 : 0);
  InfoDlgProc::CloseDialog(result, valid);
}

void JobNotifyDlgProc::SetJobCount(int16_t count) {
  count_ = count;
  UpdateMsgText();
}

void JobNotifyDlgProc::IncrementJobCount() {
  // Stops at 32767; wrapping round to a negative count would bring back the one-job wording.
  if (count_ < INT16_MAX) ++count_;
  UpdateMsgText();
}

void JobNotifyDlgProc::SetCaption(const char16_t* text) {
  caption_ = Copy(text);
  if (IsWindow(dlg_)) SetWindowTextW(dlg_, caption_.c_str());
}

void JobNotifyDlgProc::SetTime(const char16_t* first, const char16_t* second) {
  first_ = Copy(first), second_ = Copy(second);
  if (IsWindow(dlg_)) {
    SetDlgItemTextW(dlg_, kFirstTime, first_.c_str());
    SetDlgItemTextW(dlg_, kSecondTime, second_.c_str());
  }
}

void JobNotifyDlgProc::SetButtonStrIDs(const uint16_t* ids) { buttons_ = ids; }

// Counts below 2 take the one-job format and the rest the other, so 1 uses 3782 and 5 uses 3781.
// Before the dialog opens only count_ matters, and OnInitDialog calls this again.
void JobNotifyDlgProc::UpdateMsgText() {
  if (!IsWindow(dlg_)) return;
  const std::u16string format = mon::RespackText(count_ < 2 ? kOneJobFormat : kJobsFormat);
  SetDlgItemTextW(dlg_, kText, mon::FormatNumber(format, count_).c_str());
}
