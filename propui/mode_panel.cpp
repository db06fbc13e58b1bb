/*
 * Carries a layout-mode change through the controls that depend on it. SetMode stores the mode,
 * moves page items and runs ApplyState in phase 2 and then in phase 1, before it updates caption,
 * visibility and picture and tells the owner. SetModeQuiet makes a single pass in phase 0, without
 * Relayout or the call to the owner. Followers take their state from ApplyModeState; the value
 * rules some of them add skip phase 2. Mode groups report a chosen member back to the panel, so
 * that the mode picture shows it.
 */
#include "propui/mode_panel.h"

#include <algorithm>

#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/draw_helpers.h"
#include "propui/feature_linker.h"
#include "propui/item_layout.h"
#include "propui/rule_tables.h"

namespace {
bool In(uint16_t mode, std::initializer_list<uint16_t> modes) {
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// Page items the mode moves rely on, by control id.
constexpr int kMirrorBox = 386, kMirrorImage = 406, kEdgeBox = 378, kEdgeImage = 409;
constexpr int kRowFirst = 5500, kRowSecond = 5501, kProportions = 956;

}  // namespace

void ModeCheckBox::ApplyMode(uint16_t mode, int phase) {
  ApplyModeState(*this, mode, phase);
  if (linked_) ApplyModeState(*linked_, mode, phase);
}

void ClearingCheckBox::ApplyMode(uint16_t mode, int phase) {
  ModeCheckBox::ApplyMode(mode, phase);
  // Phase 2 leaves the value alone. Where ValueForMode gives -1, phase 1 restores the initial
  // value and phase 0 keeps the present one: for Mode396CheckBox, SetMode(398) ends at the initial
  // value, while SetModeQuiet(398) changes nothing.
  if (phase == 2) return;
  const int value = ValueForMode(mode);
  if (value >= 0)
    SetValue(value);
  else if (phase == 1)
    SetValue(GetInitialValue());
  Refresh();
}

int Mode396CheckBox::ValueForMode(uint16_t mode) const {
  if (mode == 396) return 1;
  return In(mode, {374, 392, 394, 395, 397}) ? 0 : -1;
}

void ClearingCheckBox::Realize() {
  ModeCheckBox::Realize();
  // Relayout moves page items by control id, so it runs again once this item has a window to move.
  if (panel_ && GetHwnd()) panel_->Relayout();
}

void Mode396CheckBox::ApplyMode(uint16_t mode, int phase) {
  ClearingCheckBox::ApplyMode(mode, phase);
  // After the mode's state, which would enable it again.
  if (forbidden_ && mode != 392 && phase != 2) Enable(0);
}

int LayoutCheckBox::ValueForMode(uint16_t mode) const {
  return In(mode, {374, 392, 394, 397, 399}) ? 0 : -1;
}

void CaptionCheckBox::ApplyMode(uint16_t mode, int phase) {
  ModeCheckBox::ApplyMode(mode, phase);
  // Unlike in ClearingCheckBox, the remaining modes keep the value in phase 1 too.
  if (phase != 2 && In(mode, {374, 392, 397, 398})) {
    SetValue(0);
    Refresh();
  }
}

void CaptionCheckBox::SetCaptionLink(CaptionLink* link) {
  link_ = link;
  if (link_) link_->SetPrimary(this);
}

int CaptionCheckBox::Enable(int flag) {
  const int r = ModeCheckBox::Enable(flag);
  // Done in the override, so that a call through a BaseCtrl pointer, as in
  // LayoutModeGroup::FollowCurrent, reaches the caption as well.
  if (link_) link_->EnablePartner(flag);
  return r;
}

void CaptionCheckBox::OnSetFocus() {
  ModeCheckBox::OnSetFocus();
  if (link_) link_->PartnerFocus();
}

void CaptionCheckBox::OnKillFocus() {
  ModeCheckBox::OnKillFocus();
  if (link_) link_->PartnerLostFocus();
}

void CaptionCheckBox::OnCommand(int flag) {
  ModeCheckBox::OnCommand(flag);
  if (flag == 1 && link_) link_->PartnerFocus();
}

void ModeLinkedGroup::ApplyMode(uint16_t mode, int phase) {
  ApplyModeState(*this, mode, phase);
  for (BaseCtrl* m : Members()) ApplyModeState(*m, mode, phase);
}

uint16_t ModeLinkedGroup::CurrentImage() const {
  // Without a current member, or with one that is no ImageCtrl, the cast gives null and the result
  // is 0, on which ChooseModePicture falls back to the mode's default.
  auto* image = dynamic_cast<const ImageCtrl*>(GetCurrent());
  return image ? image->ImageId() : 0;
}

void ModeLinkedGroup::ShowCurrentImage() {
  BaseCtrl* current = GetCurrent();
  // A hidden or disabled choice must not replace the picture of the mode in force.
  if (panel_ && current && current->IsVisible() && current->IsEnabled()) panel_->ShowModePicture(CurrentImage());
}

void ModeLinkedGroup::Select(BaseCtrl* member) {
  RadioGroup::Select(member);
  ShowCurrentImage();
}

void ModeLinkedGroup::OnMemberSet(BaseCtrl* member) {
  RadioGroup::OnMemberSet(member);
  ShowCurrentImage();
}

void LayoutModeGroup::FollowCurrent() {
  if (image_ && GetCurrent()) {
    auto* image = dynamic_cast<const ImageCtrl*>(GetCurrent());
    if (image && image->ImageId()) image_->SetImage(image->ImageId());
  }
  // Other modes leave the caption box's state alone here. A group without a current member counts
  // as not off and disables the box.
  if (caption_box_ && (mode_ == 395 || mode_ == 399))
    caption_box_->Enable(GetCurrent() && GetCurrent()->IsCtrlId(kOff) ? 1 : 0);
}

void LayoutModeGroup::MoveRows(int rows) {
  ui::HWND page = Binding().dialog;
  // Measured before the loop moves the radios it is measured from. With the short edge at 40 and
  // the long edge at 60, row is 20: MoveRows(-1) lifts the four items by 20 and leaves moved_ at
  // -20, and MoveRows(1) undoes both. If the spacing is not positive, moved_ stays unchanged and a
  // later ApplyMode can try again.
  const int row = PageItemTop(page, kLongEdge) - PageItemTop(page, kShortEdge);
  if (!page || row <= 0 || !rows) return;
  for (int id : {kOff, kShortEdge, kLongEdge, kImage}) MovePageItemTo(page, id, PageItemTop(page, id) + rows * row);
  moved_ += rows * row;
}

void LayoutModeGroup::ApplyMode(uint16_t mode, int phase) {
  ModeLinkedGroup::ApplyMode(mode, phase);
  if (image_) ApplyModeState(*image_, mode, phase);
  // Stored before FollowCurrent, which reads it for the caption box.
  mode_ = mode;
  is374_ = mode == 374;
  if (phase == 2) return;
  // Testing moved_ keeps a repeated mode from shifting the items twice.
  if (is374_ && !moved_)
    MoveRows(-1);
  else if (!is374_ && moved_)
    MoveRows(1);
  // Off gives way to the long edge in phases 0 and 1, but is taken again in phase 1 alone: SetMode
  // to another mode resets the choice, SetModeQuiet keeps it.
  if (is374_ && GetCurrent() && GetCurrent()->IsCtrlId(kOff))
    SelectById(kLongEdge);
  else if (!is374_ && phase == 1)
    SelectById(kOff);
  FollowCurrent();
}

void LayoutModeGroup::Select(BaseCtrl* member) {
  // Calls RadioGroup directly, past ModeLinkedGroup, because this group's picture goes to its
  // image link and not to the mode picture.
  RadioGroup::Select(member);
  FollowCurrent();
}

void LayoutModeGroup::OnMemberSet(BaseCtrl* member) {
  RadioGroup::OnMemberSet(member);
  FollowCurrent();
}

void ModeImageCtrl::ApplyMode(uint16_t mode, int phase) { ApplyModeState(*this, mode, phase); }

void LayoutImageCtrl::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                            int visible, int enabled, uint16_t image_id, ModePanel* panel) {
  ModeImageCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, image_id);
  panel_ = panel;
  if (panel_) panel_->RegisterLayoutImage(this);
}

void LayoutImageCtrl::Realize() {
  ModeImageCtrl::Realize();
  if (panel_ && GetHwnd()) panel_->Relayout();
}

void LayoutImageCtrl::OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  if (GetHwnd() && item && Bitmap())
    DrawBitmapFitted(GetHwnd(), Bitmap(), item->hDC);
  else
    ModeImageCtrl::OnDrawItem(item);
}

void ModeImageLink::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                          int visible, int enabled, uint16_t image_id, LayoutModeGroup* group) {
  ModeImageCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, image_id);
  group_ = group;
  if (group_) group_->SetImageLink(this);
}

void ModeImageLink::ShowHint() {
  if (group_)
    group_->ShowHint();
  else
    ModeImageCtrl::ShowHint();
}

void ModeImageLink::ContextHelp(uint32_t command) {
  if (group_)
    group_->ContextHelp(command);
  else
    ModeImageCtrl::ContextHelp(command);
}
void ModeFrame::ApplyMode(uint16_t mode, int phase) { ApplyModeState(*this, mode, phase); }

void ModePanel::RegisterModeCheckBox(ModeCheckBox* box) {
  // Null and repeated registrations are ignored, so a box gets one ApplyMode per pass. The panel
  // keeps plain pointers and does not own the boxes.
  if (!box || std::find(boxes_.begin(), boxes_.end(), box) != boxes_.end()) return;
  boxes_.push_back(box);
  box->SetPanel(this);
}
void ModePanel::UnregisterModeCheckBox(ModeCheckBox* box) {
  // Must not run while ApplyState loops over boxes_, as erasing invalidates the loop's iterators.
  boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
}
void ModePanel::RegisterModeGroup(ModeLinkedGroup* group) {
  if (!group || std::find(groups_.begin(), groups_.end(), group) != groups_.end()) return;
  groups_.push_back(group);
  group->SetPanel(this);
}
void ModePanel::UnregisterModeGroup(ModeLinkedGroup* group) {
  groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
}
void ModePanel::RegisterLayoutImage(LayoutImageCtrl* image) {
  if (image && std::find(images_.begin(), images_.end(), image) == images_.end()) images_.push_back(image);
}

void ModePanel::ApplyState(uint16_t mode, int phase) {
  // Boxes go before groups, so that the state LayoutModeGroup gives its caption box comes after
  // the one the box takes for itself.
  for (ModeCheckBox* box : boxes_) box->ApplyMode(mode, phase);
  for (ModeLinkedGroup* group : groups_) group->ApplyMode(mode, phase);
  if (linker_) linker_->ApplyState(mode, phase);
  if (picture_) picture_->ApplyMode(mode, phase);
  if (image_link_) image_link_->ApplyMode(mode, phase);
  if (tile_button_) ApplyModeState(*tile_button_, mode, phase);
  if (frame_) frame_->ApplyMode(mode, phase);
}

void ModePanel::ShowCaption(uint16_t mode) {
  if (mode == 399) {
    if (GetHwnd()) ui::SetWindowTextW(GetHwnd(), u"");
    if (image_link_) image_link_->SetImage(PanelImageCtrl::kMode399Image);
  } else {
    LoadText(mode);
  }
}

void ModePanel::MoveFor398() {
  if (!is398_) {
    // Any other mode rearms the move for the next entry into 398.
    may_move_398_ = true;
    return;
  }
  if (!may_move_398_) return;
  may_move_398_ = false;
  ui::HWND page = ui::GetParent(GetHwnd());
  ui::RECT first{}, second{}, r{};
  if (!PageItemRect(page, kRowFirst, &first) || !PageItemRect(page, kRowSecond, &second)) return;
  const int row = second.top - first.top;
  // Saved before the move and once per entry, since a second pass would record the moved tops.
  // With the rows at 100 and 120 and the edge box at 180, the mirror box goes to 160.
  if (PageItemRect(page, kMirrorImage, &r)) saved_image_top_ = r.top;
  if (PageItemRect(page, kMirrorBox, &r)) saved_box_top_ = r.top;
  if (PageItemRect(page, kEdgeBox, &r)) MovePageItemTo(page, kMirrorBox, r.top - row);
  if (PageItemRect(page, kEdgeImage, &r)) MovePageItemTo(page, kMirrorImage, r.top - row);
}

void ModePanel::MoveFor399() {
  if (!is399_) return;
  ui::HWND page = ui::GetParent(GetHwnd());
  ui::RECT r{};
  if (!PageItemRect(page, kProportions, &r)) return;
  // The target depends on item 956 alone, so repeated calls end at the same place.
  MovePageItemTo(page, kMirrorBox, r.bottom + 4);
  MovePageItemTo(page, kMirrorImage, r.bottom + 4);
}

void ModePanel::Relayout() {
  is398_ = mode_ == 398, is395_ = mode_ == 395, is399_ = mode_ == 399;
  if (!GetHwnd()) return;
  // Called in every mode, because outside 398 it rearms its move.
  MoveFor398();
  MoveFor399();
}

void ModePanel::SetMode(uint16_t mode) {
  mode_ = mode;
  Relayout();
  // Leaving controls give up their items before entering ones take theirs.
  ApplyState(mode, 2);
  ApplyState(mode, 1);
  ShowCaption(mode);
  SetVisible(mode != 394);
  // Follows the passes, which can change the current members the picture is taken from.
  ChooseModePicture(mode);
  OnChangedToOwner();
}

void ModePanel::OnChangedToOwner() {
  if (Owner()) Owner()->OnChanged();
}

void ModePanel::SetModeQuiet(uint16_t mode) {
  mode_ = mode;
  // Sets the flags without Relayout, so the mirror box and its image stay where they are.
  is398_ = mode == 398, is395_ = mode == 395, is399_ = mode == 399;
  SetVisible(mode != 394);
  LoadText(mode);
  ApplyState(mode, 0);
  ChooseModePicture(mode);
}

void ModePanel::SetModeFrom(const BaseCtrl& control, bool relayout) {
  const auto mode = uint16_t(control.GetValue());
  if (relayout)
    SetMode(mode);
  else
    SetModeQuiet(mode);
}

void ModePanel::ShowModePicture(uint16_t image_id) {
  if (picture_ && image_id) picture_->SetImage(image_id);
}

uint16_t ModePanel::ModeImageId(uint16_t mode) {
  switch (mode) {
    case 397: return 693;
    case 398: return 694;
    case 395: return 691;
    case 374: return 689;
    case 392: return 681;
    case 396: return 774;
    default: return 690;
  }
}

ModeLinkedGroup* ModePanel::FindGroup(uint16_t item_id) const {
  for (ModeLinkedGroup* g : groups_)
    if (g->GetItemId() == item_id) return g;
  return nullptr;
}

void ModePanel::ChooseModePicture(uint16_t mode) {
  // In mode 395 the current member of group 9500 supplies the picture; if that group is not
  // registered or yields 0, ModeImageId gives 691. Mode 399 asks the linker instead and falls back
  // to 690.
  const uint16_t group_item = mode == 395 ? 9500 : mode == 398 ? 9480 : mode == 397 ? 9550 : 0;
  ModeLinkedGroup* group = group_item ? FindGroup(group_item) : nullptr;
  uint16_t image = group ? group->CurrentImage() : 0;
  if (mode == 399 && linker_) image = linker_->ModePictureId();
  ShowModePicture(image ? image : ModeImageId(mode));
}
