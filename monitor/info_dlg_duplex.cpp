// The manual two-sided printing guide: which pages to turn and how, as an
// animation.
#include "monitor/info_dlgs.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

using namespace ui;

namespace {

constexpr ANIMATION_INFO kTopFrames[] = {
    {0, 0, 101, 535},   {55, 0, 102, 535},  {70, 0, 103, 536},  {165, 0, 104, 536}, {165, 0, 105, 536},
    {165, 0, 106, 536}, {140, 0, 107, 537}, {140, 40, 108, 537}, {0, 0, 109, 537},  {0, 0, 110, 537},
    {0, 0, 111, 537},   {0, 0, 112, 549},   {0, 0, 113, 549},
};
// This guide has three marked steps and never marks 549, while the other one has four; that is why
// kTopFonts lists one control more, 534.
constexpr ANIMATION_INFO kFrontFrames[] = {
    {0, 0, 101, 535},  {55, 0, 102, 535}, {70, 0, 114, 535}, {140, 0, 115, 536}, {140, 40, 108, 536},
    {0, 0, 116, 536},  {0, 0, 117, 536},  {0, 0, 118, 536},  {0, 0, 112, 537},   {0, 0, 113, 537},
};
constexpr int kTopFonts[] = {531, 532, 533, 534, 538, 539, 955, 2, 0};
constexpr int kFrontFonts[] = {531, 532, 533, 538, 539, 955, 2, 0};
constexpr int kCloses[] = {955, 2, 0};

// Every other kind gets the front guide, so template, fonts and frames all follow from this one
// test.
bool Top(DialogCode code) { return DialogKind(code) == kInfoDuplexTop; }

}  // namespace

DuplexDlgProc::DuplexDlgProc(MonitorClient client, DialogCode code, HWND owner)
    : InfoDlgProc(client, code, owner, Top(code) ? 153 : 154, Top(code) ? kTopFonts : kFrontFonts, kCloses),
      animation_(Top(code) ? std::span<const ANIMATION_INFO>(kTopFrames) : std::span<const ANIMATION_INFO>(kFrontFrames)) {}

// The animation's own destructor stops the timer and deletes the pictures.
DuplexDlgProc::~DuplexDlgProc() = default;

LRESULT DuplexDlgProc::OnInitDialog(HWND hwnd, HWND focus, LPARAM param) {
  const LRESULT r = InfoDlgProc::OnInitDialog(hwnd, focus, param);
  // Load starts the timer on dlg_, which the base has set by now.
  LoadDuplexBitmaps(nullptr);
  return r;
}

void DuplexDlgProc::LoadDuplexBitmaps(HDC dc) { animation_.Load(dlg_, dc); }

void DuplexDlgProc::OnCommand(HWND, int id, HWND, UINT) {
  // Continue answers 1; Cancel stays Cancel, so that the caller can stop.
  if (InCloseList(id)) CloseDialog(id == IDCANCEL ? IDCANCEL : IDOK, TRUE);
}

void DuplexDlgProc::OnDrawItem(HWND hwnd, const DRAWITEMSTRUCT* item) {
  // What the animation does not know, such as the logo, goes on to the base.
  if (!animation_.Draw(item)) InfoDlgProc::OnDrawItem(hwnd, item);
}

void DuplexDlgProc::OnTimer(HWND, UINT id) {
  if (id == mon::Animation::kTimerId)
    animation_.Tick();
  else
    handled_ = FALSE;
}

void DuplexDlgProc::OnSysColorChange(HWND) {
  // The notice can come without a change of the button colours, and reloading would then be
  // wasted.
  if (!animation_.ColoursChanged()) return;
  Monitor::MonUpdateColors(nullptr);
  // Unload has to come before loading, which would overwrite the old handles. The frame number
  // survives both, so the guide goes on from the same picture.
  animation_.Unload();
  LoadDuplexBitmaps(nullptr);
  InvalidateRect(dlg_, nullptr, TRUE);
}
