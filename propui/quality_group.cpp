/*
 * Runs the quality radios: it switches their picture sets, follows the current radio with the
 * high-resolution button and adapts the choices to the media. Changes of selection go through the
 * base group first and then FollowCurrent. Relayout compares the media's flag with shifted_ and
 * calls Shift when they differ, so the page items move once per change.
 */
#include "propui/quality_group.h"

#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/capabilities_dll.h"
#include "propui/item_layout.h"
#include "propui/mode_panel.h"
#include "propui/sheet_logic.h"

namespace {
// The captions under the best, normal and fast radios.
constexpr int kBestCaption = 350, kNormalCaption = 351, kFastCaption = 352;
constexpr uint32_t kRelayoutFlag = 0x8000;

}  // namespace

void DualImageRadio::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                           int visible, int enabled, uint16_t first_image, uint16_t second_image,
                           RadioGroup* group) {
  PictureRadio::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, first_image, group);
  first_ = first_image;
  second_ = second_image;
}

void DualImageRadio::ShowImageSet(int second) { SetImage(second ? second_ : first_); }

void ImageSetGroup::ShowImageSet(int second) {
  image_set_ = second ? 1 : 0;
  for (BaseCtrl* m : Members()) {
    // Members without a second picture are passed over.
    auto* radio = dynamic_cast<DualImageRadio*>(m);
    if (!radio) continue;
    radio->ShowImageSet(image_set_);
    // A radio may have no window yet; its image is still set, and just the repaint is left out.
    if (radio->GetHwnd()) ui::InvalidateRect(radio->GetHwnd(), nullptr, 1);
  }
}

void QualityGroup::FollowCurrent() {
  // With no current member the button is disabled.
  if (high_res_) high_res_->Enable(GetCurrent() && GetCurrent()->IsCtrlId(kHighResCtrlId) ? 1 : 0);
}

void QualityGroup::Select(BaseCtrl* member) {
  ImageSetGroup::Select(member);
  FollowCurrent();
}

void QualityGroup::Normalise() {
  ImageSetGroup::Normalise();
  FollowCurrent();
}

void QualityGroup::OnMemberSet(BaseCtrl* member) {
  ImageSetGroup::OnMemberSet(member);
  FollowCurrent();
}

void QualityGroup::SetHighResButton(BaseCtrl* button) {
  high_res_ = button;
  FollowCurrent();
}

int16_t QualityGroup::CtrlIdOf(uint16_t code) const {
  switch (code) {
    case 1: return ids_.code1;
    case 2: return ids_.code2;
    case 4: return ids_.code4;
    default: return 0;
  }
}

void QualityGroup::SelectQuality(uint16_t code) {
  // CtrlIdOf answers 0 for an unknown code, which ends the matter here.
  if (const int16_t id = CtrlIdOf(code)) SelectById(id);
}

// The codes double as mask bits: a mask of 5 disables the radios of codes 1 and 4 and enables that
// of code 2. Codes without a radio in the group are skipped.
void QualityGroup::ApplyMediaQualities(uint16_t excluded_mask, uint16_t default_code) {
  bool current_lost = false;
  for (uint16_t code : {1, 2, 4}) {
    BaseCtrl* radio = FindMember(CtrlIdOf(code));
    if (!radio) continue;
    if (excluded_mask & code) {
      // Noted before DisableMember, so the result does not depend on what disabling does to the
      // current member.
      current_lost |= radio == GetCurrent();
      if (radio->IsEnabled()) DisableMember(radio);
    } else if (!radio->IsEnabled()) {
      EnableMember(radio);
    }
  }
  // Waits until the loop is over, because the default's radio may have been disabled before and be
  // enabled in a later round.
  if (current_lost) SelectQuality(default_code);
}

void QualityGroup::Realize() {
  ImageSetGroup::Realize();
  Relayout();
}

void QualityGroup::Relayout() {
  if (!logic_ || !panel_ || !(ui_flags_ & kRelayoutFlag)) return;
  const bool want = CapabilitiesDll::HasFlag8000(logic_->MediaForMode(panel_->GetMode()));
  // The moves are relative, so repeating one in the same direction would push the items further
  // each time.
  if (want != shifted_) Shift(want);
}

// Leaving early, without a page or an item's place, keeps shifted_ unchanged, so a later Relayout
// tries again.
void QualityGroup::Shift(bool on) {
  ui::HWND page = Binding().dialog;
  if (!page) return;
  if (on) {
    // Best to the fast radio's place, normal to best's; the way back undoes
    // the same moves.
    ui::RECT best{}, normal{}, fast{};
    if (!PageItemRect(page, ids_.code2, &best) || !PageItemRect(page, ids_.code1, &normal) ||
        !PageItemRect(page, ids_.code4, &fast))
      return;
    // Kept for the way back, when the items no longer stand where these were measured. With lefts
    // of 10 for best, 60 for normal and 110 for fast, best moves by 100 and normal by -50; the
    // return uses -100 and 50.
    moves_ = {fast.left - best.left, fast.top - best.top, best.left - normal.left, best.top - normal.top};
  }
  const int sign = on ? 1 : -1;
  MovePageItemBy(page, ids_.code2, sign * moves_[0], sign * moves_[1]);
  MovePageItemBy(page, kBestCaption, sign * moves_[0], sign * moves_[1]);
  MovePageItemBy(page, ids_.code1, sign * moves_[2], sign * moves_[3]);
  MovePageItemBy(page, kNormalCaption, sign * moves_[2], sign * moves_[3]);
  if (BaseCtrl* radio = FindMember(ids_.code4)) radio->SetVisible(on ? 0 : 1);
  if (ui::HWND caption = ui::GetDlgItem(page, kFastCaption)) ui::ShowWindow(caption, on ? ui::SW_HIDE : ui::SW_SHOW);
  if (high_res_) high_res_->SetVisible(on ? 1 : 0);
  shifted_ = on;
}
