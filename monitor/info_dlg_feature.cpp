// The feature note and the banner-printing guide.
#include "comsvc/cs_draw.h"
#include "monitor/info_dlgs.h"
#include "monitor/mon_dlg_util.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

using namespace ui;

namespace {

constexpr int kFeatureFonts[] = {4782, 4776, 4777, 4778, 4779, 1, 2, 0};
constexpr int kBannerFonts[] = {4782, 4776, 4777, 4786, 4789, 4790, 4791, 1, 2, 534, 0};
constexpr int kCloses[] = {1, 2, 0};
constexpr int kLogo = 309, kPicture = 4780;

// Feature kinds 0x5-0x10: DLGSVC picture and RESPACK text.
constexpr struct {
  // One entry for each kind from 0x5 to 0x10, twelve in all, in that order; a change of the range
  // needs a change here.
  uint16_t picture, text;
} kFeatures[] = {
    {693, 397}, {697, 399}, {685, 395}, {686, 395}, {687, 395}, {692, 396},
    {689, 374}, {770, 398}, {771, 398}, {772, 398}, {773, 398}, {793, 398},
};
constexpr uint16_t kBannerPicture = 681, kBannerText = 392;

// Twenty pictures and five still ticks make a round of 25 ticks, or 12.5 seconds at 500 ms each.
// The marker stays at 535 for the first ten pictures.
constexpr ANIMATION_INFO kBannerFrames[] = {
    {0, 0, 121, 535},    {0, 0, 122, 535},    {0, 0, 123, 535},   {0, 0, 124, 535},    {0, 0, 125, 535},
    {0, 0, 126, 535},    {0, 0, 127, 535},    {0, 0, 128, 535},   {0, 0, 129, 535},    {0, 0, 130, 535},
    {0, 0, 131, 536},    {130, 0, 132, 536},  {160, 25, 133, 536}, {235, 0, 134, 537},  {340, 30, 135, 537},
    {335, 25, 136, 537}, {325, 25, 137, 537}, {300, 25, 138, 537}, {300, 20, 139, 549}, {315, 15, 140, 549},
};

uint16_t FeatureEntry(DialogCode code, bool picture) {
  const uint32_t kind = DialogKind(code);
  // Keeps the index below inside the table; the constructor calls this with the code as it was
  // given.
  if (kind < kInfoFeatureFirst || kind > kInfoFeatureLast) return 0;
  // Kind 0x7 takes entry 2, picture 685 with text 395.
  const auto& e = kFeatures[kind - kInfoFeatureFirst];
  return picture ? e.picture : e.text;
}

// The paper bits of a banner code name the paper of its second text.
uint16_t BannerPaperText(DialogCode code) {
  // A code ending in 0x2005 has paper 2, which gives text 1536, and 5 pages.
  switch ((code >> 12) & 0xF) {
    case 0x1: return 1539;
    case 0x2: return 1536;
    case 0x3: return 1558;
    default: return 0;
  }
}

void SetText(HWND dlg, int id, const std::u16string& text) { SetDlgItemTextW(dlg, id, text.c_str()); }

}  // namespace

// ---- the feature note ------------------------------------------------------

FeatureDlgProc::FeatureDlgProc(MonitorClient client, DialogCode code, HWND owner, uint16_t second_text,
                               const char16_t* caption)
    : FeatureDlgProc(client, code, owner, 4775, kFeatureFonts, kCloses, FeatureEntry(code, false),
                     FeatureEntry(code, true), second_text, caption) {}

// Lets a derived guide bring its own template, lists, text and picture. A null caption is stored
// as empty, and the template's title then stays.
FeatureDlgProc::FeatureDlgProc(MonitorClient client, DialogCode code, HWND owner, int16_t template_id,
                               const int* fonts, const int* closes, uint16_t text_id, uint16_t picture_id,
                               uint16_t second_text, const char16_t* caption)
    : InfoDlgProc(client, code, owner, template_id, fonts, closes),
      text_id_(text_id),
      picture_id_(picture_id),
      caption_(caption ? caption : u""),
      second_text_(second_text) {}

// Only the picture is freed here; the base frees the font.
FeatureDlgProc::~FeatureDlgProc() {
  if (picture_) DeleteObject(picture_);
}

// The opening steps shared with the banner guide, which adds its animation afterwards. LoadText is
// virtual, so the same sequence fills in the texts of whichever dialog is opening.
void FeatureDlgProc::FeatureOpening(HWND hwnd, HWND focus, LPARAM param) {
  InfoDlgProc::OnInitDialog(hwnd, focus, param);
  LoadText(hwnd);
  if (!caption_.empty()) SetWindowTextW(hwnd, caption_.c_str());
  LoadFeatureBitmaps(nullptr);
}

LRESULT FeatureDlgProc::OnInitDialog(HWND hwnd, HWND focus, LPARAM param) {
  FeatureOpening(hwnd, focus, param);
  return TRUE;
}

void FeatureDlgProc::LoadText(HWND hwnd) {
  SetText(hwnd, 4787, mon::RespackText(3508));
  SetText(hwnd, 4777, mon::RespackText(390));
  SetText(hwnd, 4776, mon::RespackText(3745));
  SetText(hwnd, 4778, mon::RespackText(text_id_));
  SetText(hwnd, 4779, mon::RespackText(second_text_));
  SetText(hwnd, 4782, mon::RespackText(3746));
}

void FeatureDlgProc::LoadFeatureBitmaps(HDC dc) {
  // The colour change calls this again, so the earlier picture goes first.
  if (picture_) DeleteObject(picture_);
  // Recorded even when the picture fails to load, so that OnSysColorChange compares with the
  // latest attempt.
  face_ = GetSysColor(COLOR_BTNFACE);
  picture_ = Monitor::MonLoadMonBitmap(picture_id_);
  if (!picture_) return;
  // Without a DC from the caller the screen's is borrowed, and only a borrowed one is released.
  HDC use = dc ? dc : GetDC(nullptr);
  CSMakeTransparentBitmap(picture_, use);
  if (!dc) ReleaseDC(nullptr, use);
}

void FeatureDlgProc::OnDrawItem(HWND hwnd, const DRAWITEMSTRUCT* item) {
  // This DrawBitmap centres the picture and shrinks it when needed; with no picture loaded it
  // draws nothing.
  if (item && item->CtlID == kPicture)
    DrawBitmap(item->hDC, &item->rcItem, picture_);
  else if (item && item->CtlID == kLogo)
    Monitor::MonDrawCVLogoXP(item);
  else
    InfoDlgProc::OnDrawItem(hwnd, item);
}

void FeatureDlgProc::OnSysColorChange(HWND) {
  // The picture was made transparent for the recorded face colour, so nothing needs reloading
  // while that colour stays the same.
  if (face_ == GetSysColor(COLOR_BTNFACE)) return;
  Monitor::MonUpdateColors(nullptr);
  LoadFeatureBitmaps(nullptr);
  InvalidateRect(dlg_, nullptr, TRUE);
}

// ---- the banner guide --------------------------------------------------------

BannerDlgProc::BannerDlgProc(MonitorClient client, DialogCode code, HWND owner, const char16_t* caption)
    : FeatureDlgProc(client, code, owner, 449, kBannerFonts, kCloses, kBannerText, kBannerPicture,
                     BannerPaperText(code), caption),
      pages_(static_cast<int>(code & 0xFFF)),
      animation_(kBannerFrames) {}

// The animation member stops its timer and deletes its pictures by itself, then the feature note
// frees the still picture.
BannerDlgProc::~BannerDlgProc() = default;

void BannerDlgProc::LoadText(HWND hwnd) {
  SetText(hwnd, 4788, mon::RespackText(3505));
  // The code's low 12 bits give the page count, so it runs from 0 to 4095, and 0 selects the
  // layout without numbers.
  if (pages_ > 0) {
    // Here second_text_ is the paper's name, which BannerPaperText picked from the code, and it
    // follows the heading on the same line.
    SetText(hwnd, 4777, mon::RespackText(390) + u"  " + mon::RespackText(second_text_));
    SetText(hwnd, 4786, mon::FormatNumber(mon::RespackText(3507) + u" %d", pages_));
    // With 5 pages control 4786 gets the number 5 and this one gets 6.
    SetText(hwnd, 4789, mon::FormatNumber(mon::RespackText(3509) + u"%d", pages_ + 1) + mon::RespackText(3506));
  } else {
    // Without a page count there is nothing to say about paper or pages, so both lines are hidden
    // and 4789 gets a text without a number.
    ShowWindow(GetDlgItem(hwnd, 4777), SW_HIDE);
    ShowWindow(GetDlgItem(hwnd, 4786), SW_HIDE);
    SetText(hwnd, 4789, mon::RespackText(3513));
    if (HWND group = GetDlgItem(hwnd, 4781)) {
      RECT r;
      GetWindowRect(group, &r);
      POINT corner{r.left, r.top};
      // MoveWindow places a child in its parent's client coordinates, so the screen corner is
      // converted first.
      ScreenToClient(hwnd, &corner);
      // The group becomes 30 pixels shorter, with its corner and width unchanged; a group under 30
      // high ends at 0, not at a negative height.
      MoveWindow(group, corner.x, corner.y, r.right - r.left, std::max<LONG>(0, r.bottom - r.top - 30), TRUE);
    }
  }
  SetText(hwnd, 4790, mon::RespackText(3510));
  SetText(hwnd, 4791, mon::RespackText(3511));
}

LRESULT BannerDlgProc::OnInitDialog(HWND hwnd, HWND focus, LPARAM param) {
  FeatureOpening(hwnd, focus, param);
  // Comes after the shared opening, so the timer starts on a dialog that already has its texts and
  // fonts.
  LoadBannerBitmaps(nullptr);
  return TRUE;
}

void BannerDlgProc::LoadBannerBitmaps(HDC dc) { animation_.Load(dlg_, dc); }

void BannerDlgProc::OnCommand(HWND, int id, HWND, UINT) {
  // OK answers 1; Cancel stays Cancel, so that the caller can stop.
  if (InCloseList(id)) CloseDialog(id == IDCANCEL ? IDCANCEL : IDOK, TRUE);
}

void BannerDlgProc::OnDrawItem(HWND hwnd, const DRAWITEMSTRUCT* item) {
  // Drawing falls through three levels: the animation's controls first, then the feature note's
  // picture and logo, then the common base.
  if (!animation_.Draw(item)) FeatureDlgProc::OnDrawItem(hwnd, item);
}

void BannerDlgProc::OnTimer(HWND, UINT id) {
  if (id == mon::Animation::kTimerId)
    animation_.Tick();
  else
    handled_ = FALSE;
}

void BannerDlgProc::OnSysColorChange(HWND hwnd) {
  // Compares face, shadow and highlight, where the feature note looks only at the face.
  if (!animation_.ColoursChanged()) return;
  FeatureDlgProc::OnSysColorChange(hwnd);
  // Unload must come first, because loading overwrites the handles. It also stops the timer, which
  // loading starts again, and the animation goes on from the frame it had reached.
  animation_.Unload();
  LoadBannerBitmaps(nullptr);
}
