#include "propui/quality_group.h"

#include "platform/ui/window.h"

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
    auto* radio = dynamic_cast<DualImageRadio*>(m);
    if (!radio) continue;
    radio->ShowImageSet(image_set_);
    if (radio->GetHwnd()) ui::InvalidateRect(radio->GetHwnd(), nullptr, 1);
  }
}

void QualityGroup::FollowCurrent() {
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
  if (const int16_t id = CtrlIdOf(code)) SelectById(id);
}

void QualityGroup::ApplyMediaQualities(uint16_t excluded_mask, uint16_t default_code) {
  bool current_lost = false;
  for (uint16_t code : {1, 2, 4}) {
    BaseCtrl* radio = FindMember(CtrlIdOf(code));
    if (!radio) continue;
    if (excluded_mask & code) {
      current_lost |= radio == GetCurrent();
      if (radio->IsEnabled()) DisableMember(radio);
    } else if (!radio->IsEnabled()) {
      EnableMember(radio);
    }
  }
  if (current_lost) SelectQuality(default_code);
}
