/*
 * Runs table-driven modal dialogs. RunSequenceDialog loads the entry's template and hands the run
 * to a dialog procedure made for that table index, which creates its SequenceDialog on the first
 * message and forwards messages to it. OnInitDialog stores the run pointer and fills the window
 * from entry and run; the command handlers then finish through EndDialogWith, whose result becomes
 * the return value. The objects outlive a run, so font and icon are reused while the bitmap is
 * loaded for each run.
 */
#include "watcher/lib/sequence_dialog.h"

#include <array>
#include <memory>

#include "comsvc/cs_draw.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "watcher/lib/printer_context.h"

using namespace ui;

namespace {

constexpr int kFrameItem = 951, kPictureItem = 952, kIconItem = 953, kEdgeItem = 843;
constexpr int kTextItem = 841, kMessageItem = 842, kListItem = 831;
constexpr int kChoiceOk = 955, kHelp = 53, kThirdGroupItem = 1437;

// The order must follow SequenceKind, because the kind is the index. CleanStart is 0, so it gets
// template 164, icon 115, bitmap 69, the dialog font on items 860 and 861, and ends on command
// 1400 or 2.
const std::array<SequenceEntry, static_cast<size_t>(SequenceKind::Count)> kTable = {{
    {164, 115, 69, {860, 861}, {1400, 2}, 0, 0, 0, 0},
    {165, 115, 70, {862, 863, 864}, {1401, 2}, 0, 0, 0, 0},
    {166, 115, 70, {865, 866, 867, 868}, {1402, 2}, 0, 0, 0, 0},
    {167, 115, 70, {869, 870}, {2}, 0, 0, 0, 0},
    {171, 116, 67, {850, 851, 852}, {1409, 2}, 0, 0, 0, 0},
    {172, 116, 0, {853, 854, 855, 856}, {kChoiceOk, 2}, 0, 0, 0, 0},
    {174, 116, 0, {853, 854, 855, 856}, {kChoiceOk, 2}, 0, 0, 0, 0},
    {173, 116, 68, {857, 858}, {1}, 0, 0, 0, 0},
    {180, 110, 15, {kTextItem}, {1}, 0, 0, 0, 0},
    {180, 110, 18, {kTextItem}, {1}, 0, 0, 0, 0},
    {162, 110, 71, {kTextItem}, {1, 2}, 1800, 1794, 1799, 0},
    {162, 124, 72, {kTextItem}, {1, 2}, 1804, 1805, 1798, 0},
    {162, 124, 72, {kTextItem}, {1, 2}, 1804, 1806, 1798, 0},
    {162, 124, 72, {kTextItem}, {1, 2}, 3408, 1811, 1798, 0},
    {179, 124, 0, {kListItem}, {1, kHelp}, 3410, 0, 1798, 31},
    {179, 124, 0, {kListItem}, {1, kHelp}, 3410, 0, 1798, 97},
}};

// These two templates hold back OK and closing until offsets are chosen.
bool IsAlignmentChoice(const SequenceEntry& e) { return e.templ == 172 || e.templ == 174; }

std::u16string Respack(uint32_t id) {
  char16_t text[512];
  return Monitor::MonLoadString(id, text, 512) > 0 ? std::u16string(text) : std::u16string();
}

// One object and one dialog procedure per table entry, kept for the
// program's life.
std::array<std::unique_ptr<SequenceDialog>, kTable.size()> g_dialogs;

// A dialog procedure receives no object pointer, so the table index is built into the function
// itself. Both runs of one kind would use the same object, so a kind must not be opened again
// while its dialog is up.
template <size_t I>
INT_PTR SequenceProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!g_dialogs[I]) g_dialogs[I] = std::make_unique<SequenceDialog>(kTable[I]);
  return g_dialogs[I]->ProcessMsg(dialog, message, wparam, lparam, true);
}

// Expands the indexes 0 to 15 in order, so that kProcs[i] drives the dialog of kTable[i].
template <size_t... I>
constexpr std::array<DLGPROC, sizeof...(I)> Procs(std::index_sequence<I...>) {
  return {&SequenceProc<I>...};
}
constexpr auto kProcs = Procs(std::make_index_sequence<kTable.size()>());

}  // namespace

// The kind must be a real one: Count lies past the end of the table.
const SequenceEntry& SequenceTableEntry(SequenceKind kind) { return kTable[static_cast<size_t>(kind)]; }

uint32_t RunSequenceDialog(SequenceKind kind, HWND owner, const SequenceRun& run) {
  const size_t index = static_cast<size_t>(kind);
  if (index >= kTable.size()) return kNoTemplate;
  CSResource res = Monitor::MonLoadTemplate(MAKEINTRESOURCEW(kTable[index].templ));
  if (!res) return kNoTemplate;
  const auto* tmpl = static_cast<const DLGTEMPLATE*>(CSLockResource(res));
  // The call returns only after the dialog has ended, so the run can be passed by address. A
  // template that cannot be locked gives -1, as a failed dialog creation does, and both become
  // kNoTemplate below.
  const INT_PTR result =
      tmpl ? DialogBoxIndirectParamW(nullptr, tmpl, owner, kProcs[index], reinterpret_cast<LPARAM>(&run)) : -1;
  if (owner) UpdateWindow(owner);
  // The template stays locked for as long as the dialog runs on it.
  CSUnlockResource(res);
  CSFreeResource(res);
  return result < 0 ? kNoTemplate : static_cast<uint32_t>(result);
}

SequenceDialog::~SequenceDialog() {
  if (font_) DeleteObject(font_);
  if (icon_) DestroyIcon(icon_);
  if (bitmap_) DeleteObject(bitmap_);
}

LRESULT SequenceDialog::OnInitDialog(HWND dialog, LPARAM param) {
  run_ = reinterpret_cast<const SequenceRun*>(param);
  if (entry_.caption) SetWindowTextW(dialog, Respack(entry_.caption).c_str());
  if (entry_.text) SetDlgItemTextW(dialog, kTextItem, Respack(entry_.text).c_str());
  if (entry_.button) SetDlgItemTextW(dialog, 1, Respack(entry_.button).c_str());
  // These texts come from the caller; a null one leaves what the template shows.
  if (run_ && entry_.templ == 180) {
    if (run_->caption) SetWindowTextW(dialog, run_->caption);
    if (run_->text) SetDlgItemTextW(dialog, kMessageItem, run_->text);
  }
  if (run_ && entry_.templ == 179) {
    HWND list = GetDlgItem(dialog, kListItem);
    // A count of 0 without an array sets the default tab stops, one every two dialog units.
    SendMessageW(list, LB_SETTABSTOPS, 0, 0);
    for (const auto& line : run_->lines) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  // The context holds the window handle until EndDialogWith clears it.
  if (run_ && run_->context) run_->context->sequenceDialog = dialog;
  if (!font_) font_ = CreateItemFont(dialog, 400);
  // SetItemsFont gets a bare pointer without a count, so a copy of the ids is closed with a 0; the
  // table entry stays unchanged.
  std::vector<int> ids = entry_.font_items;
  ids.push_back(0);
  SetItemsFont(dialog, ids.data(), font_);
  // Centred on the desktop, never off its top-left corner.
  RECT r{};
  GetWindowRect(dialog, &r);
  // A dialog 400 wide on a screen 1024 wide starts at 312; one wider than the screen would give a
  // negative value, which becomes 0.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  SetWindowPos(dialog, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  if (!icon_) icon_ = LoadIconW(nullptr, MAKEINTRESOURCEW(entry_.icon));
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = entry_.bitmap ? Monitor::MonLoadPrtResBitmap(entry_.bitmap) : nullptr;
  ShowWindow(dialog, SW_SHOWNORMAL);
  SetForegroundWindow(dialog);
  return 1;
}

// -959 for X and -951 for Y and Z mean "not chosen yet". The radio commands cannot produce them,
// as they give -60 to 60 for X and Y and -5 to 5 for Z. Without a context nothing counts as
// chosen.
bool SequenceDialog::Chosen(bool with_z) const {
  const PrinterContext* c = run_ ? run_->context : nullptr;
  if (!c) return false;
  return c->alignX != -959 && c->alignY != -951 && (!with_z || c->alignZ != -951);
}

// The middle button of each group means 0: 1415 for Y, 1426 for X, 1437 for Z. Y and X move by 12
// per button, so 1410 gives -60 and 1431 gives 60, while Z moves by 1. True means the command is
// used up, even when OK came too early to end the dialog.
bool SequenceDialog::AlignmentCommand(HWND dialog, int id) {
  PrinterContext* c = run_ ? run_->context : nullptr;
  if (id >= 1410 && id <= 1442) {
    if (!c) return true;
    if (id <= 1420) c->alignY = 12 * id - 16980;
    else if (id <= 1431) c->alignX = 12 * id - 17112;
    else c->alignZ = id - 1437;
    return true;
  }
  if (id == kChoiceOk) {
    // Item 1437 is the third group's middle button; where the template lacks it, Z is not asked
    // for.
    if (Chosen(GetDlgItem(dialog, kThirdGroupItem) != nullptr)) EndDialogWith(dialog, kChoiceOk);
    return true;
  }
  return false;
}

LRESULT SequenceDialog::OnCommand(HWND dialog, int id, HWND, UINT) {
  // This must come before the loop: kChoiceOk is also among the end commands and would otherwise
  // end the dialog with nothing chosen. Cancel passes through to the loop.
  if (IsAlignmentChoice(entry_) && AlignmentCommand(dialog, id)) return 1;
  for (int end : entry_.end_commands)
    if (end == id) {
      // Help opens the link and then also ends the dialog, with 53 as its answer.
      if (id == kHelp && entry_.help_link && run_)
        Monitor::MonDoLink(dialog, entry_.help_link, run_->model, nullptr);
      EndDialogWith(dialog, static_cast<uint32_t>(id));
      return 1;
    }
  // The assignment both marks the message as not handled and yields the 0 returned.
  return handled_ = false;
}

LRESULT SequenceDialog::OnSysCommand(HWND dialog, UINT command, LPARAM) {
  // Windows uses the low four bits of a system command itself, so they are masked off before
  // comparing.
  if ((command & 0xFFF0) != SC_CLOSE) return handled_ = false;
  // The alignment choice closes only once its first two groups are chosen.
  if (!IsAlignmentChoice(entry_) || Chosen(false)) EndDialogWith(dialog, IDCANCEL);
  return 1;
}

// Returns a stock or system brush, which needs no deleting; a brush created here would leak at
// every call. The transparent mode lets it show behind the text.
LRESULT SequenceDialog::OnCtlColor(HWND, HDC dc, HWND, UINT) {
  SetBkMode(dc, TRANSPARENT);
  HDC screen = GetDC(nullptr);
  const bool mono = CSIsMonochromeScreen(screen) != 0;
  ReleaseDC(nullptr, screen);
  return reinterpret_cast<LRESULT>(mono ? GetStockObject(WHITE_BRUSH) : GetSysColorBrush(COLOR_BTNFACE));
}

// Paints straight onto the item's window, so it has to follow the frame drawing that calls it.
void SequenceDialog::DrawIconInItem(HWND dialog, int item) {
  HWND w = GetDlgItem(dialog, item);
  if (!w || !icon_) return;
  HDC dc = GetDC(w);
  DrawIcon(dc, 0, 0, icon_);
  ReleaseDC(w, dc);
}

LRESULT SequenceDialog::OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (!item) return handled_ = false;
  const RECT& r = item->rcItem;
  if (item->CtlID == kFrameItem && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) {
    // A raised frame: grey outer lines at the right and bottom, white at the
    // left and top inside them.
    HPEN grey = CreatePen(PS_SOLID, 1, 0x808080), white = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    HGDIOBJ old = SelectObject(item->hDC, grey);
    // LineTo leaves out its end point. For a rectangle from 0,0 to 100,50 the grey line runs along
    // y 49 to x 99, then up to y 0, which is why its end is given as r.top - 1.
    MoveToEx(item->hDC, r.left, r.bottom - 1, nullptr);
    LineTo(item->hDC, r.right - 1, r.bottom - 1);
    LineTo(item->hDC, r.right - 1, r.top - 1);
    SelectObject(item->hDC, white);
    MoveToEx(item->hDC, r.left, r.bottom - 2, nullptr);
    LineTo(item->hDC, r.left, r.top);
    LineTo(item->hDC, r.right - 1, r.top);
    // The old pen goes back first, since a pen still selected into a device context must not be
    // deleted.
    SelectObject(item->hDC, old);
    DeleteObject(grey);
    DeleteObject(white);
    DrawIconInItem(dialog, kIconItem);
    return 1;
  }
  if (item->CtlID == kPictureItem) {
    if (bitmap_ && item->hwndItem && (item->itemAction & ODA_DRAWENTIRE)) {
      BITMAP bm{};
      GetObjectW(bitmap_, sizeof bm, &bm);
      CSMakeTransparentBitmap(bitmap_, item->hDC);
      HDC mem = CreateCompatibleDC(item->hDC);
      HGDIOBJ old = SelectObject(mem, bitmap_);
      // Centres the bitmap: 120 wide in an item from 0 to 200 starts at 40. A larger one gets a
      // negative offset and sticks out equally on both sides.
      BitBlt(item->hDC, (r.left + r.right - bm.bmWidth) / 2, (r.top + r.bottom - bm.bmHeight) / 2, bm.bmWidth,
             bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    return 1;
  }
  if (item->CtlID == kEdgeItem) {
    CSDrawTopEdge(item->hDC, &r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    return 1;
  }
  return handled_ = false;
}

// The bitmap is freed here and not left to the destructor, because the object lives on after the
// dialog.
void SequenceDialog::EndDialogWith(HWND dialog, uint32_t result) {
  if (run_ && run_->context) run_->context->sequenceDialog = nullptr;
  if (bitmap_) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  EndDialog(dialog, result);
}
