// The information dialogs' common base: running modally or modelessly,
// telling the owner, fonts, colours, bitmaps and the closing button.
#include "monitor/info_dlg.h"

#include <algorithm>

#include "comsvc/cs_draw.h"
#include "comsvc/cs_module.h"
#include "monitor/mon_clients.h"
#include "monitor/mon_dlg_util.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

using namespace ui;

namespace {

constexpr int kLogoControl = 309;

// A dialog template of RESPACK (the printer-resource module's first) as
// the dialog calls take it; null when absent.
struct Template {
  explicit Template(int16_t id) : res(Monitor::MonLoadTemplate(MAKEINTRESOURCEW(static_cast<WORD>(id)))) {}
  ~Template() {
    if (res) CSFreeResource(res);
  }
  // A copy would free the same resource a second time.
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;
  const DLGTEMPLATE* bytes() const { return res ? static_cast<const DLGTEMPLATE*>(CSLockResource(res)) : nullptr; }
  CSResource res;
};

// Messages whose answer is a value of their own rather than "handled".
bool AnswersWithValue(UINT msg) {
  // The colour messages from WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC have consecutive numbers,
  // 0x132 to 0x138, so one range covers all seven.
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_ERASEBKGND ||
         msg == WM_NCACTIVATE || msg == WM_QUERYDRAGICON;
}

}  // namespace

// Only stores its arguments; the window is made by DoDlg. The two lists are kept as pointers, so
// they must outlive the object, and each must end with 0.
InfoDlgProc::InfoDlgProc(MonitorClient client, DialogCode code, HWND owner, int16_t template_id,
                         const int* font_list, const int* close_list)
    : template_id_(template_id),
      client_(client),
      code_(code),
      owner_(owner),
      font_list_(font_list),
      close_list_(close_list) {}

// Frees the font but does not close a window that is still open; DeleteDlgProc closes it before
// deleting the object.
InfoDlgProc::~InfoDlgProc() {
  if (font_) DeleteObject(font_);
}

INT_PTR InfoDlgProc::CommonDlgProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  InfoDlgProc* obj = nullptr;
  // The first message for the object carries the client in lparam, as the create calls passed it.
  // The window is recorded at once, so that the handlers and GetDlgWnd can use it from here on.
  if (msg == WM_INITDIALOG) {
    obj = mon::AttachedInfoDlg(reinterpret_cast<MonitorClient>(lparam));
    if (obj) obj->SetDlgWnd(dlg);
  } else {
    obj = mon::InfoDlgOfWindow(dlg);
  }
  // A window without an object gets 0, which leaves the message to the dialog manager.
  if (!obj) return 0;
  // The object must outlive this call, because handled_ is read from it afterwards.
  const LRESULT answer = obj->ProcessMsg(dlg, msg, wparam, lparam, TRUE);
  // The dialog manager's own processing runs only for what the object left
  // unhandled, so a closing that the object did is not done twice.
  return AnswersWithValue(msg) ? answer : obj->handled_;
}

// ---- running -------------------------------------------------------------

INT_PTR InfoDlgProc::DoDlg() {
  if (!(code_ & kDlgValid)) return 0;
  return IsModal() ? DoModalDlg() : reinterpret_cast<INT_PTR>(DoModelessDlg());
}

INT_PTR InfoDlgProc::DoModalDlg() {
  Template t(template_id_);
  if (!t.bytes()) return 0;
  // Nothing of the object is touched once the dialog has run: its client
  // may have let it go meanwhile.
  const INT_PTR r = DialogBoxIndirectParamW(Monitor::GetResModule(), t.bytes(), IsWindow(owner_) ? owner_ : nullptr,
                                            CommonDlgProc, reinterpret_cast<LPARAM>(client_));
  // The dialog call answers -1 when it fails. Any other value counts as having run, even the
  // result 0 that DeleteDlgProc closes with.
  return r == -1 ? 0 : 1;
}

HWND InfoDlgProc::DoModelessDlg() {
  Template t(template_id_);
  if (!t.bytes()) return nullptr;
  // The window is made without an owner, so it neither stays above owner_ nor is destroyed with
  // it; owner_ only receives the two notices.
  HWND dlg = CreateDialogIndirectParamW(Monitor::GetResModule(), t.bytes(), nullptr, CommonDlgProc,
                                        reinterpret_cast<LPARAM>(client_));
  // A message number of 0 turns the notice off. The owner's code runs inside this call and may
  // already ask for another dialog.
  if (dlg && open_msg_ && IsWindow(owner_)) SendMessageW(owner_, open_msg_, reinterpret_cast<WPARAM>(dlg), 0);
  return dlg;
}

void InfoDlgProc::SetNotifyCreateMsg(UINT msg) { open_msg_ = msg; }
void InfoDlgProc::SetNotifyCloseMsg(UINT msg) { close_msg_ = msg; }
HWND InfoDlgProc::GetDlgWnd() { return dlg_; }
void InfoDlgProc::SetDlgWnd(HWND hwnd) { dlg_ = hwnd; }
DialogCode InfoDlgProc::GetDlgCode() { return code_; }
BOOL InfoDlgProc::IsDialogBoxRunning() { return running_; }
BOOL InfoDlgProc::IsValidReturnedValue() { return valid_result_; }
int InfoDlgProc::ReturnedButtonID() { return result_; }

bool InfoDlgProc::InCloseList(int id) const {
  // The list ends at the first 0, so an id of 0 can never be listed, and a null list counts as
  // empty.
  for (const int* p = close_list_; p && *p; ++p)
    if (*p == id) return true;
  return false;
}

// EndDialog only marks the box as ended and its loop stops later, so the fields below are normally
// set before DoModalDlg returns. For a modeless dialog they are set after DestroyWindow: messages
// sent during the destruction still find running_ TRUE, and the object must outlive them.
void InfoDlgProc::CloseDialog(int result, BOOL valid) {
  if (IsModal()) {
    EndDialog(dlg_, result);
  } else {
    // Posted rather than sent, so the owner reacts only after this closing has finished with the
    // object.
    if (close_msg_ && IsWindow(owner_)) PostMessageW(owner_, close_msg_, static_cast<WPARAM>(result), 0);
    if (IsWindow(dlg_)) DestroyWindow(dlg_);
  }
  result_ = result;
  valid_result_ = valid;
  running_ = FALSE;
}

// ---- opening and messages --------------------------------------------------

LRESULT InfoDlgProc::OnInitDialog(HWND hwnd, HWND, LPARAM) {
  dlg_ = hwnd;
  Monitor::InitColors(nullptr);
  LoadBitmaps();
  // Created once and kept for the object's life, because the controls use the font without owning
  // it.
  if (!font_) font_ = CreateDlgFont(hwnd, FW_NORMAL);
  SetDlgItemsFont(hwnd, font_list_, font_);
  running_ = TRUE;
  mon::CentreOnDesktop(hwnd);
  CSBringToForeground(hwnd, 0);
  // TRUE lets the dialog manager give the focus to its default control.
  return TRUE;
}

void InfoDlgProc::OnCommand(HWND, int id, HWND, UINT) {
  if (InCloseList(id)) CloseDialog(id, TRUE);
}

void InfoDlgProc::OnSysCommand(HWND, UINT command, int, int) {
  // The system uses the low four bits of the command for itself, so they are masked off: 0xF063
  // becomes 0xF060, SC_CLOSE. Closing from the title bar therefore counts as OK; other commands
  // are left to the default processing.
  if ((command & 0xFFF0) == SC_CLOSE)
    CloseDialog(IDOK, TRUE);
  else
    handled_ = FALSE;
}

// The answer reaches the system unchanged, since AnswersWithValue covers the colour messages.
LRESULT InfoDlgProc::OnCtlColor(HWND, HDC dc, HWND, UINT msg) { return mon::ControlColour(msg, dc); }

void InfoDlgProc::OnSysColorChange(HWND) { Monitor::MonUpdateColors(nullptr); }

void InfoDlgProc::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  if (item && item->CtlID == kLogoControl)
    Monitor::MonDrawCVLogoXP(item);
  else
    handled_ = FALSE;
}

void InfoDlgProc::OnLButtonDown(HWND, BOOL, int, int, UINT) {}
void InfoDlgProc::OnRButtonDown(HWND, BOOL, int, int, UINT) {}

// ---- fonts and bitmaps -----------------------------------------------------

void InfoDlgProc::LoadBitmaps() {}

// Copies the dialog's own font and changes only its weight, so face and size still match the
// template. Null when the dialog reports no font, and SetDlgItemsFont then leaves the controls as
// they are. The caller owns the result.
HFONT InfoDlgProc::CreateDlgFont(HWND hwnd, int weight) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  LOGFONTW lf;
  if (!font || GetObjectW(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return nullptr;
  lf.lfWeight = weight;
  return CreateFontIndirectW(&lf);
}

void InfoDlgProc::SetDlgItemsFont(HWND hwnd, const int* ids, HFONT font) {
  if (!font) return;
  for (const int* p = ids; p && *p; ++p) SendDlgItemMessageW(hwnd, *p, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void InfoDlgProc::DrawBitmap(HDC dc, const RECT* rect, HBITMAP bitmap, int x, int y) {
  BITMAP bm;
  if (!dc || !rect || !bitmap || GetObjectW(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, rect->left + x, rect->top + y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void InfoDlgProc::DrawBitmap(HDC dc, const RECT* rect, HBITMAP bitmap) {
  BITMAP bm;
  if (!dc || !rect || !bitmap || GetObjectW(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return;
  // Keeps the divisions below away from zero.
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
  const int rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  int w = bm.bmWidth, h = bm.bmHeight;
  // A 200 x 100 bitmap in a 100 x 80 rectangle gets min(96 * 100 / 200, 76 * 100 / 100) = 48
  // percent, so it is drawn 96 x 48, 2 from the left and 16 from the top.
  if (rw - w < 3 || rh - h < 3) {
    // The largest whole percentage that keeps both sides 4 pixels inside.
    const int pct = std::max(0, std::min((rw - 4) * 100 / w, (rh - 4) * 100 / h));
    w = w * pct / 100, h = h * pct / 100;
    // Rounding down can leave nothing: a side of 1 pixel at 48 percent becomes 0. A rectangle of 4
    // pixels or less on a side gives 0 percent and also ends here.
    if (w <= 0 || h <= 0) return;
  }
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  StretchBlt(dc, rect->left + (rw - w) / 2, rect->top + (rh - h) / 2, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight,
             SRCCOPY);
  // The bitmap must be out of the memory DC before its owner can delete it.
  SelectObject(mem, old);
  DeleteDC(mem);
}
