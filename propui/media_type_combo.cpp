/*
 * Makes the quality choices follow the media entry. Realize, Revert, SetValue and a Harvest that
 * found a new entry end in the virtual FollowMedia, so the derived list's rules for modes and
 * mirror printing run on the same path. The entry's text id is the key to the capability records.
 */
#include "propui/media_type_combo.h"

#include "propui/base_dlg.h"
#include "propui/capabilities_dll.h"
#include "propui/mode_panel.h"
#include "propui/print_mode_group.h"
#include "propui/quality_group.h"

uint16_t MediaTypeCombo::CurrentMediaClass() const {
  uint16_t media_class = 0;
  GetItemAt(&media_class, nullptr, uint16_t(GetValue()));
  return media_class;
}

uint16_t MediaTypeCombo::CurrentMediaCode() const {
  CapabilitiesDll* caps = Owner() ? Owner()->GetCapabilities() : nullptr;
  const uint16_t media_class = CurrentMediaClass();
  return caps && media_class ? caps->FindMedia(media_class) : 0;
}

void MediaTypeCombo::FollowMedia() {
  CapabilitiesDll* caps = Owner() ? Owner()->GetCapabilities() : nullptr;
  if (!caps || !quality_) return;
  const uint16_t media_class = CurrentMediaClass();
  // Value 1 is the same default quality that Harvest selects.
  quality_->ApplyMediaQualities(caps->MediaValue(media_class, 2), caps->MediaValue(media_class, 1));
}

void MediaTypeCombo::Harvest() {
  const int before = GetValue();
  LinkedCombo::Harvest();
  // Without a new pick the quality is left as it is.
  if (GetValue() == before) return;
  // The user's pick: the media's default quality first.
  CapabilitiesDll* caps = Owner() ? Owner()->GetCapabilities() : nullptr;
  if (caps && quality_)
    quality_->SelectQuality(caps->MediaValue(CurrentMediaClass(), 1));
  FollowMedia();
}

void MediaTypeCombo::Realize() {
  LinkedCombo::Realize();
  FollowMedia();
}

void MediaTypeCombo::Revert() {
  LinkedCombo::Revert();
  FollowMedia();
}

void MediaTypeCombo::SetValue(int value) {
  LinkedCombo::SetValue(value);
  FollowMedia();
}

void MediaTypeComboEx::FollowMedia() {
  MediaTypeCombo::FollowMedia();
  const bool special = CurrentMediaClass() == kSpecialClass;
  if (modes_) {
    if (special) {
      // The selection moves to mode 394 first; otherwise a disabled 396 would remain the group's
      // current member.
      if (PrintModeGroup::ModeOf(modes_->GetCurrent()) == 396) modes_->Select(modes_->MemberOfMode(394));
      modes_->DisableById(PrintModeGroup::CtrlIdOfMode(396));
    } else {
      modes_->EnableById(PrintModeGroup::CtrlIdOfMode(396));
    }
  }
  if (mirror_) {
    mirror_->SetForbidden(special);
    // With the special media the box is enabled only while the mode group's value is 392, and not
    // at all without a group.
    mirror_->Enable(!special || (modes_ && modes_->GetValue() == 392));
  }
}
