/*
 * Maps layout-mode ids to radios by their place in one table and, when the current member changes,
 * brings the two lists, the mode panel and the default quality into line with it. Select,
 * OnMemberSet and Normalise let the base group settle the current member and then run
 * FollowSelection, which reads it back through GetCurrent.
 */
#include "propui/print_mode_group.h"

#include "propui/base_dlg.h"
#include "propui/capabilities_dll.h"
#include "propui/mode_controls.h"
#include "propui/mode_panel.h"
#include "propui/quality_group.h"
#include "propui/sheet_logic.h"

namespace {
// The layout modes by the control id of their radio, 5767 onwards.
constexpr uint16_t kModes[8] = {394, 399, 397, 398, 395, 374, 392, 396};
}  // namespace

// No member, or one outside 5767 to 5774, counts as mode 394, the same as the first radio; 5769
// gives kModes[2], which is 397.
uint16_t PrintModeGroup::ModeOf(const BaseCtrl* member) {
  for (int i = 0; i < 8; ++i)
    if (member && member->IsCtrlId(kFirstCtrlId + i)) return kModes[i];
  return 394;
}

int16_t PrintModeGroup::CtrlIdOfMode(uint16_t mode) {
  for (int i = 0; i < 8; ++i)
    if (kModes[i] == mode) return int16_t(kFirstCtrlId + i);
  return 0;
}

BaseCtrl* PrintModeGroup::MemberOfMode(uint16_t mode) const {
  const int16_t id = CtrlIdOfMode(mode);
  return id ? FindMember(id) : nullptr;
}

void PrintModeGroup::FollowSelection() {
  const bool first = GetCurrent() && GetCurrent()->IsCtrlId(kFirstCtrlId);
  if (text_list_) text_list_->SetVisible(first);
  if (mode_list_) mode_list_->ShowMode(first ? 0 : ModeOf(GetCurrent()));
  if (!panel_) return;
  const uint16_t mode = ModeOf(GetCurrent());
  // Taken before SetModeFrom changes the panel, because the comparison at the end needs the media
  // of the mode being left.
  const uint16_t old_media = logic_ ? logic_->MediaForMode(panel_->GetMode()) : 0;
  if (mode != panel_->GetMode()) panel_->SetModeFrom(*this, true);
  if (!logic_ || !quality_) return;
  const uint16_t media = logic_->MediaForMode(mode);
  CapabilitiesDll* caps = Owner() ? Owner()->GetCapabilities() : nullptr;
  // Modes that share a media keep the quality already chosen; the default is selected when the
  // media differs.
  if (media != old_media && caps) quality_->SelectQuality(caps->MediaValue(CapabilitiesDll::MediaClass(media), 1));
}

void PrintModeGroup::Select(BaseCtrl* member) {
  RadioGroup::Select(member);
  FollowSelection();
}

void PrintModeGroup::OnMemberSet(BaseCtrl* member) {
  RadioGroup::OnMemberSet(member);
  FollowSelection();
}

void PrintModeGroup::Normalise() {
  RadioGroup::Normalise();
  FollowSelection();
}
