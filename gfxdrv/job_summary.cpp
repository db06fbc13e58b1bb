// The job summary dialog (template 5850 of RESPACK).
#include "gfxdrv/job_summary.h"

#include <cstring>
#include <memory>
#include <vector>

#include "comsvc/cs_module.h"
#include "engine/common/settings_store.h"
#include "engine/dev_cont.h"
#include "gfxdrv/dialog_text.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/prevdraw/prevdraw.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

using namespace ui;
using gfx_dialogs::Number;
using gfx_dialogs::Respack;

namespace {

// Continue and Cancel are 1 and 2, the values of IDOK and IDCANCEL, so the dialog manager turns
// Enter and Esc into these commands.
enum : int {
  kContinue = 1, kCancel = 2, kLink = 53, kLogo = 309, kCopies = 312, kCopiesScroll = 313,
  kNormal = 370, kBest = 371, kFast = 372, kBestCaption = 5862, kNormalCaption = 5864, kFastCaption = 5865,
  kShowSummary = 5851, kPreview = 5852, kMedia = 5854, kGrey = 5855, kDocument = 5866,
  kFront = 5886, kFrontLabel = 5887, kBack = 5888, kSheet = 5889, kSheetLabel = 5890, kPages = 5891,
};
// The first timer is dropped as soon as the user works with certain controls. The second runs
// until Release, so a dialog left half-used still comes to an end.
constexpr UINT_PTR kAutoTimer = 1, kCeilingTimer = 2;
// Results given to EndDialog. Neither is 0 or -1, the values DialogBoxIndirectParamW returns on
// failure, so a dialog that never opened cannot pass for a cancelled one.
constexpr INT_PTR kEndContinue = 10, kEndCancel = 20;
constexpr uint16_t kGreyOnly = 2;
constexpr uint16_t kMaxCopies = 999;
// The media table of the capability file: 20-byte records.
constexpr uint16_t kMediaKind = 6;
constexpr size_t kMediaRecord = 20;

// The quality buttons in icon order (372, 370, 371), with the quality each
// chooses: 0 best, 1 normal, 2 fast (draft).
constexpr int kQualityButtons[3] = {kFast, kNormal, kBest};
// Slot i of the button, quality and icon tables, and of SummaryBlock::icons, belongs to one
// button; a change of order must be made in all of them.
constexpr uint16_t kQualityOf[3] = {2, 1, 0};
constexpr WORD kColourIcons[3] = {608, 606, 607};
constexpr WORD kGreyIcons[3] = {652, 650, 651};

// Controls that take the dialog's normal-weight font.
constexpr int kFontControls[] = {5858, 5859, 5860, 5861, 5862, 5863, 5864, 5865, kFrontLabel, kSheetLabel,
                                 kDocument, kCopies, kMedia, kGrey, kShowSummary, kPreview, kContinue,
                                 kCancel, kLink};

struct MediaRecord {
  uint16_t id = 0;
  bool twoSided = false;
  uint16_t qualityClass = 0;
  uint16_t qualityFlags = 0;  // bit q: quality q is replaced on this media
  // Draft (quality 2, the fast button) is replaced by the media's own
  // quality: the job could not print it, so it is not offered.
  bool NoDraft() const { return (qualityFlags & 0x4) != 0; }
};

// The dialog's state; its address is the dialog's user data.
struct SummaryBlock {
  // Because the page data is shared, quality, media and grey changes reach the caller at once and
  // Cancel does not take them back.
  DeviceContext job;  // a copy; its page data is the job's own, edited in place
  HICON icons[3] = {};  // for 372, 370, 371 (fast, normal, best)
  HFONT font = nullptr;
  HBRUSH brush = nullptr;
  // Non-zero only while the auto-continue timer is set.
  int32_t timerRunning = 0;
  // Worked out once in OnInit. It greys the media list and the normal and fast buttons, leaving
  // best as the one quality on offer.
  int32_t mediaLocked = 0;
  DrawGPreviewDCProc drawPreview = nullptr;
  // Borrowed from ShowJobSummaryDialog, which frees the library after the dialog has ended. Null
  // means the quality buttons have no pictures.
  CSModule propui = nullptr;
  std::vector<MediaRecord> media;  // the entries of the media list, in order
};

// Null until OnInit has stored the block, so the dialog procedure must test it for messages that
// come before WM_INITDIALOG.
SummaryBlock* BlockOf(HWND dlg) { return reinterpret_cast<SummaryBlock*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

PUBLICPAGEDATA& Page(SummaryBlock& b) { return *b.job.pageData; }

// Asks for the table's size, then reads it into a buffer of that size. Any failure gives an empty
// list, not an error, and a partial record at the end is ignored: 50 bytes yield two records.
std::vector<MediaRecord> ReadMediaTable(const DeviceContext& job) {
  std::vector<MediaRecord> out;
  if (!job.capabilities) return out;
  GPDPARAMS p{kMediaKind, 0, 0, 0};
  if (job.capabilities->GetPrinterDataStats(&p) != 0 || !p.present || p.size < kMediaRecord) return out;
  std::vector<uint8_t> bytes(p.size);
  if (job.capabilities->GetPrtData(&p, bytes.data(), p.size) != 0) return out;
  for (size_t at = 0; at + kMediaRecord <= bytes.size(); at += kMediaRecord) {
    const uint8_t* r = &bytes[at];
    // Words are stored low byte first. The two-sided flag is bit 10 of the id itself: bytes 03 84
    // give id 0x8403, and 0x84 & 0x04 marks it two-sided.
    out.push_back({uint16_t(r[0] | r[1] << 8), (r[1] & 0x04) != 0, uint16_t(r[4] | r[5] << 8),
                   uint16_t(r[6] | r[7] << 8)});
  }
  return out;
}

// Null when nothing is selected, as CB_ERR is negative. The pointer goes into b.media and holds
// only while that vector is not changed.
const MediaRecord* SelectedMedia(HWND dlg, SummaryBlock& b) {
  const LRESULT i = SendDlgItemMessageW(dlg, kMedia, CB_GETCURSEL, 0, 0);
  if (i < 0 || static_cast<size_t>(i) >= b.media.size()) return nullptr;
  return &b.media[i];
}

// Runs at the start and again whenever the grey box changes, so the old icons are destroyed first.
// It reads the page's grey flag, which must therefore be set before the call.
void LoadIcons(SummaryBlock& b) {
  for (HICON& icon : b.icons) {
    if (icon) DestroyIcon(icon);
    icon = nullptr;
  }
  if (!b.propui) return;
  const WORD* ids = (Page(b).pageFlags & kGreyOnly) ? kGreyIcons : kColourIcons;
  for (int i = 0; i < 3; ++i) b.icons[i] = LoadIconW(b.propui, MAKEINTRESOURCEW(ids[i]));
}

void StopTimer(HWND dlg, SummaryBlock& b) {
  if (b.timerRunning) KillTimer(dlg, kAutoTimer);
  b.timerRunning = 0;
}

// Each handle is cleared once it is destroyed, so a second call does nothing. Drawing messages may
// still come before the dialog closes, which is why DrawQualityButton has a system brush to fall
// back on.
void Release(HWND dlg, SummaryBlock& b) {
  if (b.font) DeleteObject(b.font);
  b.font = nullptr;
  for (HICON& icon : b.icons) {
    if (icon) DestroyIcon(icon);
    icon = nullptr;
  }
  if (b.brush) DeleteObject(b.brush);
  b.brush = nullptr;
  StopTimer(dlg, b);
  KillTimer(dlg, kCeilingTimer);
}

// A quality button and the caption under it are offered or greyed together.
void EnableQuality(HWND dlg, int button, bool on) {
  const int caption = button == kBest ? kBestCaption : button == kNormal ? kNormalCaption : kFastCaption;
  for (int id : {button, caption})
    if (HWND c = GetDlgItem(dlg, id)) EnableWindow(c, on);
}

// The fast (draft) quality is not offered for a media that replaces it.
void UpdateFastButton(HWND dlg, SummaryBlock& b) {
  const MediaRecord* m = SelectedMedia(dlg, b);
  // With nothing selected m is null and fast stays on offer, unless the media is locked.
  EnableQuality(dlg, kFast, !b.mediaLocked && !(m && m->NoDraft()));
}

void Repaint(HWND dlg) {
  for (int id : {kBest, kNormal, kFast, kSheet, kFrontLabel, kSheetLabel, kPages})
    if (HWND c = GetDlgItem(dlg, id)) InvalidateRect(c, nullptr, TRUE);
}

// Setting the text raises EN_CHANGE, which comes back through OnCommand and stores the same number
// again.
void ShowCopies(HWND dlg, uint16_t copies) {
  SetDlgItemInt(dlg, kCopies, copies, FALSE);
  SetScrollPos(GetDlgItem(dlg, kCopiesScroll), SB_CTL, copies, TRUE);
}

void FillMediaList(HWND dlg, SummaryBlock& b) {
  HWND list = GetDlgItem(dlg, kMedia);
  if (b.job.layoutMode == 4) {
    // A banner prints on the paper its layout chose: one entry, the page's media.
    b.media = {{Page(b).media, false, 0, 0}};
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Respack(528).c_str()));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    return;
  }
  // A two-sided job lists only the media whose record has the two-sided flag.
  const bool one_sided = b.job.duplexMode == 1;
  for (const MediaRecord& m : ReadMediaTable(b.job)) {
    if (!one_sided && !m.twoSided) continue;
    // The string number comes from the id's low byte: id 0x8403 shows string 512 + 3 = 515.
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Respack(512 + (m.id & 0xFF)).c_str()));
    // An entry the list refused is left out of b.media too, since SelectedMedia uses the list's
    // index directly as the vector's index.
    if (at < 0) continue;
    b.media.push_back(m);
    // If the page's media is not listed, nothing gets selected and OnContinue leaves the page's
    // media as it was.
    if (m.id == Page(b).media) SendMessageW(list, CB_SETCURSEL, b.media.size() - 1, 0);
  }
}

// One-sided printing of the normal layout has no back: the sheet and page
// pictures move up into the place of the front and back ones.
void FoldTwoSidedPictures(HWND dlg) {
  RECT front{}, back{}, label{};
  // MoveWindow wants the dialog's client coordinates, while GetWindowRect gives screen ones. With
  // the client origin at screen (100, 50), a control at (130, 90) is shifted by -100 and -50 to
  // (30, 40).
  auto client_rect = [dlg](int id, RECT* r) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return false;
    GetWindowRect(c, r);
    POINT tl{r->left, r->top};
    ScreenToClient(dlg, &tl);
    OffsetRect(r, tl.x - r->left, tl.y - r->top);
    return true;
  };
  // All three places are measured before anything is hidden or moved, so a template without one of
  // these controls keeps its layout.
  if (!client_rect(kFront, &front) || !client_rect(kBack, &back) || !client_rect(kFrontLabel, &label)) return;
  for (int id : {kFront, kFrontLabel, kBack}) ShowWindow(GetDlgItem(dlg, id), SW_HIDE);
  const int side = front.right - front.left;
  // The sheet picture becomes a square as wide as the front picture, and its label goes one pixel
  // below it.
  MoveWindow(GetDlgItem(dlg, kSheet), front.left, front.top, side, side, FALSE);
  MoveWindow(GetDlgItem(dlg, kSheetLabel), label.left, front.top + side + 1, label.right - label.left,
             label.bottom - label.top, FALSE);
  MoveWindow(GetDlgItem(dlg, kPages), back.left, back.top, back.right - back.left, back.bottom - back.top, FALSE);
}

void OnInit(HWND dlg, SummaryBlock& b) {
  // The block must be stored first: later steps, such as setting the copies text, send messages
  // back into SummaryDlgProc, which ignores them while there is no block.
  SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&b));
  LoadIcons(b);
  const PUBLICPAGEDATA& page = Page(b);
  // Locked takes all three: the media's top bit, best quality and the 600 dpi report. Later
  // changes in the dialog do not alter it.
  b.mediaLocked = (page.media & 0x8000) && page.quality == 0 && b.job.report600Dpi != 0;

  LOGFONTW lf{};
  if (HFONT dialog_font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
      dialog_font && GetObjectW(dialog_font, sizeof lf, &lf)) {
    // The controls get the dialog's own font at weight 400. If it cannot be made they keep the
    // font they have.
    lf.lfWeight = 400;
    b.font = CreateFontIndirectW(&lf);
  }
  if (b.font)
    for (int id : kFontControls)
      if (HWND c = GetDlgItem(dlg, id)) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(b.font), 0);

  gfx_dialogs::SetFilled(dlg, 0, 3824, {b.job.printerName, b.job.portName});
  gfx_dialogs::SetFilled(dlg, kDocument, 3825, {b.job.documentName});
  b.brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));

  const uint16_t seconds = static_cast<uint16_t>(b.job.options & 0xFFFF);
  // A value of 30 sets a 30000 ms timer. The product is unsigned and fits 32 bits even for the
  // largest word, 65535.
  if (seconds != 0 && seconds != kNoAutoContinue) b.timerRunning = SetTimer(dlg, kAutoTimer, seconds * 1000u, nullptr) != 0;
  SetTimer(dlg, kCeilingTimer, kUserWaitCeilingMs, nullptr);

  SendDlgItemMessageW(dlg, kCopies, EM_LIMITTEXT, 3, 0);
  // A count outside 1 to 999 becomes 1, so 0 and 1200 both start as one copy. This comes before
  // ShowCopies puts the number into the field.
  if (b.job.copyCount == 0 || b.job.copyCount > kMaxCopies) b.job.copyCount = 1;
  FillMediaList(dlg, b);
  CheckDlgButton(dlg, kGrey, (page.pageFlags & kGreyOnly) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, kShowSummary, BST_CHECKED);
  SetScrollRange(GetDlgItem(dlg, kCopiesScroll), SB_CTL, 0, kMaxCopies, FALSE);
  ShowCopies(dlg, b.job.copyCount);

  if (b.job.layoutMode == 0 && b.job.mirror == 0 && b.job.duplexMode == 1) FoldTwoSidedPictures(dlg);
  // The pictures are disabled so that they take neither clicks nor focus; they are still drawn
  // through WM_DRAWITEM.
  for (int id : {kFront, kBack, kSheet}) EnableWindow(GetDlgItem(dlg, id), FALSE);
  if (b.mediaLocked) {
    EnableQuality(dlg, kNormal, false);
    EnableWindow(GetDlgItem(dlg, kMedia), FALSE);
  }
  // Reads the selected media, so it has to follow FillMediaList. It also greys the fast button
  // when the media is locked.
  UpdateFastButton(dlg, b);

  gfx_dialogs::CentreOnDesktop(dlg);
  SetForegroundWindow(dlg);
  SetFocus(GetDlgItem(dlg, kContinue));
}

void Finish(HWND dlg, SummaryBlock& b, INT_PTR how) {
  Release(dlg, b);
  EndDialog(dlg, how);
}

void OnContinue(HWND dlg, SummaryBlock& b) {
  BOOL ok = FALSE;
  const UINT copies = GetDlgItemInt(dlg, kCopies, &ok, FALSE);
  // An empty or out-of-range field keeps the last good count. Deleting "12" digit by digit stores
  // 1 on the way, and the empty field then leaves 1.
  if (ok && copies >= 1 && copies <= kMaxCopies) b.job.copyCount = static_cast<uint16_t>(copies);
  if (const MediaRecord* m = SelectedMedia(dlg, b)) Page(b).media = m->id;
  Page(b).pageFlags = IsDlgButtonChecked(dlg, kGrey) ? kGreyOnly : 0;
  // Unticking takes effect only here, on Continue. If the settings cannot be opened, only the
  // stored value is skipped; this job's option bit is cleared all the same.
  if (!IsDlgButtonChecked(dlg, kShowSummary)) {
    int32_t status = 0;
    DriverSettings common(&status, u"Common");
    if (status == 0) common.StoreWord(u"Options", 2);
    b.job.options &= ~kOptionSummary;
  }
  Finish(dlg, b, kEndContinue);
}

void OnCommand(HWND dlg, SummaryBlock& b, int id, WORD code) {
  switch (id) {
    case kContinue: OnContinue(dlg, b); return;
    case kCancel: Finish(dlg, b, kEndCancel); return;
    case kLink:
      Monitor::MonDoLink(dlg, 32, b.job.modelName, b.job.portName);
      StopTimer(dlg, b);
      return;
    case kCopies:
      if (code == EN_CHANGE) {
        BOOL ok = FALSE;
        const UINT copies = GetDlgItemInt(dlg, kCopies, &ok, FALSE);
        if (ok && copies >= 1 && copies <= kMaxCopies) {
          b.job.copyCount = static_cast<uint16_t>(copies);
          // Only the scroll bar is moved. Calling ShowCopies would rewrite the text under the
          // user's cursor and raise EN_CHANGE again.
          SetScrollPos(GetDlgItem(dlg, kCopiesScroll), SB_CTL, copies, TRUE);
        }
      }
      return;
    case kNormal: case kBest: case kFast:
      if (code != BN_CLICKED || !IsWindowEnabled(GetDlgItem(dlg, id))) return;
      Page(b).quality = id == kNormal ? 1 : id == kBest ? 0 : 2;
      StopTimer(dlg, b);
      Repaint(dlg);
      return;
    case kShowSummary:
      if (code != BN_CLICKED) return;
      // This only informs the user; the choice is not stored until OnContinue, so ticking the box
      // again undoes it.
      if (!IsDlgButtonChecked(dlg, kShowSummary)) {
        const std::u16string text = gfx_dialogs::Fill(Respack(3830), {Respack(3833)});
        Monitor::MonDoMessage(dlg, Respack(3829).c_str(), text.c_str(), MB_OK | MB_ICONINFORMATION);
      }
      StopTimer(dlg, b);
      return;
    case kPreview:
      b.job.options |= kOptionPreview;
      // The preview button sets its option bit and then ends the dialog by the same path as
      // Continue, so the fields are read and stored there.
      PostMessageW(dlg, WM_COMMAND, kContinue, 0);
      return;
    case kMedia:
      if (code != CBN_SELCHANGE) return;
      if (const MediaRecord* m = SelectedMedia(dlg, b)) {
        Page(b).media = m->id;
        // A new media brings its own quality, replacing what the user chose before: class 4 gives
        // 2, the fast button. UpdateFastButton follows because that button may now be refused.
        Page(b).quality = QualityForClass(m->qualityClass);
      }
      UpdateFastButton(dlg, b);
      Repaint(dlg);
      StopTimer(dlg, b);
      return;
    case kGrey:
      if (code != BN_CLICKED) return;
      Page(b).pageFlags = IsDlgButtonChecked(dlg, kGrey) ? kGreyOnly : 0;
      // The flag was set just above, so this loads the matching icon set, and the repaint then
      // shows it.
      LoadIcons(b);
      Repaint(dlg);
      StopTimer(dlg, b);
      return;
    default: return;
  }
}

void OnScroll(HWND dlg, SummaryBlock& b, WORD code) {
  int copies = b.job.copyCount;
  // Up raises the count, although a scroll bar's position normally falls that way. Thumb dragging
  // is ignored, and a step past 1 or 999 changes nothing.
  if (code == SB_LINEUP || code == SB_PAGEUP) ++copies;
  else if (code == SB_LINEDOWN || code == SB_PAGEDOWN) --copies;
  else return;
  if (copies < 1 || copies > kMaxCopies) return;
  b.job.copyCount = static_cast<uint16_t>(copies);
  ShowCopies(dlg, b.job.copyCount);
}

// An icon as a greyed control shows it: its shape embossed in the light and
// shadow colours, none of its own colours.
void DrawIconGreyed(HDC dc, int x, int y, HICON icon) {
  const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bits = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  if (!bits) {
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ old = SelectObject(mem, bits);
  RECT all{0, 0, w, h};
  FillRect(mem, &all, GetSysColorBrush(COLOR_BTNFACE));
  DrawIcon(mem, 0, 0, icon);
  // The icon is drawn on a plain face-coloured bitmap, and each pixel that differs from that
  // colour counts as ink. Icon pixels of exactly the face colour are therefore lost.
  std::vector<bool> ink(size_t(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) ink[size_t(j) * w + i] = GetPixel(mem, i, j) != face;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
  // The light copy goes one pixel right and down, and the shadow copy is drawn over it afterwards.
  // Ink at (5, 5) lights (6, 6), which stays light only if (6, 6) is not ink too; the other order
  // would bury the shadow.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (ink[size_t(j) * w + i]) SetPixel(dc, x + i + 1, y + j + 1, light);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (ink[size_t(j) * w + i]) SetPixel(dc, x + i, y + j, shadow);
  // The bitmap must be out of the device context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bits);
  DeleteDC(mem);
}

void DrawQualityButton(SummaryBlock& b, const DRAWITEMSTRUCT& item) {
  int slot = 0;
  while (slot < 3 && kQualityButtons[slot] != static_cast<int>(item.CtlID)) ++slot;
  if (slot == 3) return;
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, b.brush ? b.brush : GetSysColorBrush(COLOR_BTNFACE));
  // A button that cannot be chosen (the locked media's, or fast on a media
  // without draft) has no frame and a greyed picture.
  const bool greyed = (item.itemState & ODS_DISABLED) != 0;
  // The sunken frame marks the page's present quality, read at drawing time, so changing the
  // quality needs only a repaint.
  if (!greyed) DrawEdge(item.hDC, &r, Page(b).quality == kQualityOf[slot] ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  if (HICON icon = b.icons[slot]) {
    const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    // Centres the picture: a 32-pixel icon in a 60-pixel button starts 14 pixels in.
    const int x = r.left + (r.right - r.left - w) / 2, y = r.top + (r.bottom - r.top - h) / 2;
    if (greyed) DrawIconGreyed(item.hDC, x, y, icon);
    else DrawIcon(item.hDC, x, y, icon);
  }
}

void OnDrawItem(HWND dlg, SummaryBlock& b, const DRAWITEMSTRUCT& item) {
  switch (item.CtlID) {
    case kLogo: Monitor::MonDrawCVLogoXP(&item); return;
    case kNormal: case kBest: case kFast:
      DrawQualityButton(b, item);
      return;
    case kFront: case kBack: case kSheet: case kPages: {
      // Without the preview library these pictures stay undrawn and the rest of the dialog works
      // as usual.
      if (!b.drawPreview) return;
      static constexpr uint16_t kKinds[4] = {kPreviewPage, kPreviewArrow, kPreviewSheet, kPreviewText};
      static constexpr int kSlots[4] = {kFront, kBack, kSheet, kPages};
      PreviewDrawRecord record{GetSysColor(COLOR_BTNFACE), {}};
      // The search has no end test, because the case labels above admit only ids found in kSlots.
      // A new label needs its entry in both tables, or the loop runs off the array.
      int slot = 0;
      while (kSlots[slot] != static_cast<int>(item.CtlID)) ++slot;
      record.items[slot] = &item;
      b.drawPreview(dlg, 5885, kKinds[slot], &record, &b);
      return;
    }
    default: return;
  }
}

LRESULT OnControlColour(SummaryBlock& b, HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  // Returning 0 leaves the copies field its default colours.
  if (id == kCopies) return 0;
  if (id == 5858 || id == 5859 || id == 5863) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  } else {
    SetBkMode(dc, TRANSPARENT);
  }
  return reinterpret_cast<LRESULT>(b.brush);
}

INT_PTR SummaryDlgProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    OnInit(dlg, *reinterpret_cast<SummaryBlock*>(lparam));
    // Returning 0 tells the dialog manager to leave the focus where OnInit put it, on Continue.
    return 0;
  }
  SummaryBlock* b = BlockOf(dlg);
  if (!b) return 0;
  switch (msg) {
    case WM_COMMAND:
      OnCommand(dlg, *b, LOWORD(wparam), HIWORD(wparam));
      return 1;
    case WM_TIMER:
      // Either timer acts as a press of Continue, so the fields are taken as they stand.
      if (wparam == kAutoTimer || wparam == kCeilingTimer) PostMessageW(dlg, WM_COMMAND, kContinue, 0);
      return 1;
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lparam) == GetDlgItem(dlg, kCopiesScroll)) OnScroll(dlg, *b, LOWORD(wparam));
      return 1;
    case WM_CTLCOLORSTATIC: case WM_CTLCOLORBTN: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      // For colour messages the brush is the dialog procedure's direct return value, not a handled
      // flag.
      return OnControlColour(*b, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_SYSCOLORCHANGE:
      Monitor::MonUpdateColors(nullptr);
      return 1;
    case WM_DRAWITEM:
      if (lparam) OnDrawItem(dlg, *b, *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return 1;
    default:
      return 0;
  }
}

// Holds a library for the length of a scope, with a null module when loading failed. Copying is
// ruled out, since two holders would free the same module twice.
struct LibraryHold {
  CSModule module = nullptr;
  explicit LibraryHold(const char16_t* name) {
    if (CSLoadLibrary(name, &module) != 0) module = nullptr;
  }
  ~LibraryHold() {
    if (module) CSFreeLibrary(module);
  }
  LibraryHold(const LibraryHold&) = delete;
  LibraryHold& operator=(const LibraryHold&) = delete;
};

}  // namespace

uint16_t QualityForClass(uint16_t quality_class) { return quality_class == 1 ? 0 : quality_class == 4 ? 2 : 1; }

uint16_t ShowJobSummaryDialog(DeviceContext* job) {
  if (!job || !job->pageData) return 1;
  // Declared before the block, so the libraries are freed after it and outlast the dialog that
  // uses their icons and drawing routine.
  LibraryHold prevdraw_lib(u"PREVDRAW.DLL"), propui_lib(u"PROPUI.DLL");
  auto block = std::make_unique<SummaryBlock>();
  if (prevdraw_lib.module) {
    void* entry = nullptr;
    if (CSGetProcAddress(prevdraw_lib.module, "DrawGPreviewDC", &entry) == 0)
      block->drawPreview = reinterpret_cast<DrawGPreviewDCProc>(entry);
  }
  block->propui = propui_lib.module;
  block->job = *job;

  uint16_t answer = 1;
  if (CSResource res = Monitor::MonLoadTemplate(MAKEINTRESOURCEW(5850))) {
    const auto* tmpl = static_cast<const DLGTEMPLATE*>(CSLockResource(res));
    const INT_PTR ended = tmpl ? DialogBoxIndirectParamW(Monitor::GetResModule(), tmpl, nullptr, SummaryDlgProc,
                                                         reinterpret_cast<LPARAM>(block.get()))
                               : 0;
    CSFreeResource(res);
    // Only an explicit Cancel stops the job. A missing template or a dialog that failed with 0 or
    // -1 still answers 1.
    answer = ended == kEndCancel ? 0 : 1;
  }
  // Copies and options come back; the page values were edited in place.
  job->copyCount = block->job.copyCount;
  job->options = block->job.options;
  return answer;
}
