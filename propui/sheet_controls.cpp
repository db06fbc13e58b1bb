/*
 * Builds the sheet's controls from one constant table and ties them together. The constructor
 * makes one object per row, so row i of the table and members[i] belong together throughout. After
 * that come Prepare, then Bind for the rows, and last Link, which makes the ties that a row's
 * single link cannot express. Controls are handed raw pointers to each other and to the linker,
 * mirrors and caption links held in the same struct, so these have to outlive them. Two status
 * controls at the end show a string by id and a picture fitted to its box.
 */
#include "propui/sheet_controls.h"

#include <algorithm>

#include "propui/base_dlg.h"
#include "propui/draw_helpers.h"
#include "propui/media_type_combo.h"
#include "propui/mode_controls.h"
#include "platform/ui/window.h"
#include "propui/mode_panel.h"
#include "propui/monitor_link.h"
#include "propui/paper_controls.h"
#include "propui/print_mode_group.h"
#include "propui/quality_group.h"
#include "propui/reveal_group.h"
#include "propui/sheet_buttons.h"
#include "propui/sheet_logic.h"
#include "propui/slider.h"
#include "propui/text_list.h"

namespace {

using C = CtrlClass;

// A radio of an emulation pair: the first of the pair is control 970, the
// second 1000; both show their option's texts.
constexpr ControlBinding Pair(uint16_t item, int16_t ctrl, uint16_t text, uint16_t group) {
  // Pictures and range stay 0, since these are plain radio buttons. The two control ids repeat
  // from pair to pair, so the item and the group tell the radios apart: Pair(9242, 970, 963, 9241)
  // and Pair(9247, 970, 968, 9246) are two radios with control id 970.
  return {item, ctrl, text, 0, 0, C::kRadioButton, group};
}

// The meaning of a and b depends on the class: 9003 has the pictures 607 and 651, while 9111 has
// the range 1 to 999. Row order matters, because the row is the index into members and the order
// of the text buttons selects their entry in captions. Items may repeat: 9042 has two rows, one
// tied to list 9051 and one to 9061. A link may name a later row, as 9447 does with 9440, because
// the objects all exist before the first Bind.
constexpr ControlBinding kBindings[] = {
    {9040, 317, 0, 0, 0, C::kFrame, 0},
    {9110, 298, 0, 0, 0, C::kFrame, 0},
    {9420, 290, 0, 0, 0, C::kModePanel, 0},
    {9240, 1005, 0, 0, 0, C::kOptionPanel, 0},
    {9380, 0, 0, 0, 0, C::kFrame, 0},
    {9220, 5764, 0, 0, 0, C::kFrame, 0},
    {10000, 323, 0, 0, 0, C::kFrame, 0},
    {9554, 4204, 0, 0, 0, C::kModeFrame, 0},
    {9020, 318, 0, 0, 0, C::kRadioGroup, 0},
    {9000, 316, 0, 0, 0, C::kQualityGroup, 0},
    {9080, 315, 0, 0, 0, C::kRevealGroup, 0},
    {9400, 0, 0, 0, 0, C::kPrintModeGroup, 0},
    {9460, 262, 0, 0, 0, C::kLayoutModeGroup, 0},
    {9480, 0, 0, 0, 0, C::kScaleGroup, 0},
    {9500, 0, 0, 0, 0, C::kModeLinkedGroup, 0},
    {9550, 0, 0, 0, 0, C::kMode397Group, 0},
    {10001, 321, 0, 0, 0, C::kRevealDependentGroup, 9080},
    {9200, 957, 0, 0, 0, C::kCategoryGroup, 0},
    {9360, 5765, 0, 0, 0, C::kPageQualityGroup, 0},
    // The emulation page's pairs.
    {9241, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9246, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9260, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9263, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9280, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9283, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9286, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9300, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9303, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    {9306, 0, 0, 0, 0, C::kOptionPairGroup, 0},
    // The option pages' groups.
    {9140, 760, 0, 0, 0, C::kPanelGroup, 0},
    {9145, 765, 0, 0, 0, C::kRadioGroup, 0},
    {9150, 780, 0, 0, 0, C::kRadioGroup, 0},
    {9153, 783, 0, 0, 0, C::kRadioGroup, 0},
    {9160, 790, 0, 0, 0, C::kRadioGroup, 0},
    // The feature lists of the first page and their twins on the mode pages.
    {9051, 510, 0, 0, 0, C::kLinkedCombo, 0},
    {9052, 436, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9053, 305, 0, 0, 0, C::kMediaTypeComboEx, 0},
    {9061, 510, 0, 0, 0, C::kLinkedCombo, 0},
    {9054, 436, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9055, 436, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9056, 436, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9057, 436, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9058, 436, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9449, 436, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9466, 436, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9059, 305, 0, 0, 0, C::kMediaTypeCombo, 0},
    {9060, 305, 0, 0, 0, C::kMediaTypeCombo, 0},
    {9523, 5750, 0, 0, 0, C::kPairedPaperSizeCombo, 0},
    {9524, 5753, 0, 0, 0, C::kPairedPaperSizeCombo, 0},
    {9542, 5750, 0, 0, 0, C::kPairedPaperSizeCombo, 0},
    {9543, 5753, 0, 0, 0, C::kPairedPaperSizeCombo, 0},
    {9562, 5750, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9489, 5750, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9490, 5753, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9506, 5750, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9507, 5753, 0, 0, 0, C::kPaperSizeCombo, 0},
    {9563, 5753, 0, 0, 0, C::kMediaTypeCombo, 0},
    {9403, 297, 0, 0, 0, C::kModeListCombo, 0},
    {9221, 978, 0, 0, 0, C::kOptionListCombo, 0},
    {9245, 282, 0, 0, 0, C::kOptionValueCombo, 0},
    {9381, 5751, 0, 0, 0, C::kPagePaperSizeCombo, 0},
    {9382, 5752, 0, 0, 0, C::kPageMediaTypeCombo, 0},
    // The captions of the picture radios (their link: the radio).
    {9023, 380, 0, 0, 0, C::kTextButton, 9021},
    {9024, 381, 0, 0, 0, C::kTextButton, 9022},
    {9004, 351, 0, 0, 0, C::kTextButton, 9003},
    {9002, 350, 0, 0, 0, C::kTextButton, 9001},
    {9006, 352, 0, 0, 0, C::kTextButton, 9005},
    // The lists' captions (their link: the list).
    {9042, 328, 0, 0, 0, C::kCaption, 9051},
    {9041, 327, 0, 0, 0, C::kCaption, 9052},
    {9043, 326, 0, 0, 0, C::kCaption, 9053},
    {9042, 328, 0, 0, 0, C::kCaption, 9061},
    {9044, 327, 0, 0, 0, C::kCaption, 9054},
    {9045, 327, 0, 0, 0, C::kCaption, 9055},
    {9046, 327, 0, 0, 0, C::kCaption, 9056},
    {9047, 327, 0, 0, 0, C::kCaption, 9057},
    {9048, 327, 0, 0, 0, C::kCaption, 9058},
    {9049, 326, 0, 0, 0, C::kCaption, 9449},
    {9050, 326, 0, 0, 0, C::kCaption, 9466},
    {9448, 327, 0, 0, 0, C::kCaption, 9059},
    {9465, 327, 0, 0, 0, C::kCaption, 9060},
    {9521, 5756, 391, 0, 0, C::kCaption, 9523},
    {9522, 5754, 379, 0, 0, C::kCaption, 9524},
    {9540, 5756, 391, 0, 0, C::kCaption, 9542},
    {9541, 5754, 379, 0, 0, C::kCaption, 9543},
    {9560, 5756, 390, 0, 0, C::kCaption, 9562},
    {9561, 5754, 389, 0, 0, C::kCaption, 9563},
    {9491, 5756, 391, 0, 0, C::kCaption, 9489},
    {9492, 5754, 379, 0, 0, C::kCaption, 9490},
    {9508, 5756, 391, 0, 0, C::kCaption, 9506},
    {9509, 5754, 379, 0, 0, C::kCaption, 9507},
    {9383, 5757, 0, 0, 0, C::kCaption, 9381},
    {9384, 5755, 0, 0, 0, C::kCaption, 9382},
    {9244, 277, 0, 0, 0, C::kCaption, 9245},
    // Labels and check boxes.
    {10041, 440, 0, 0, 0, C::kPanelLabel, 9080},
    {10042, 441, 0, 0, 0, C::kPanelLabel, 9080},
    {10045, 500, 0, 0, 0, C::kPanelLabel, 9080},
    {10046, 501, 0, 0, 0, C::kPanelLabel, 9080},
    {9447, 369, 0, 0, 0, C::kClickLabel, 9440},
    {9084, 332, 0, 0, 0, C::kImageSetCheckBox, 0},
    {9100, 304, 0, 0, 0, C::kCheckBox, 0},
    {9446, 5650, 0, 0, 0, C::kRefreshCheckBox, 0},
    {9440, 310, 0, 0, 0, C::kCaptionCheckBox, 0},
    {9441, 386, 0, 0, 0, C::kMode396CheckBox, 0},
    {9442, 378, 0, 0, 0, C::kLayoutCheckBox, 0},
    {9520, 956, 0, 0, 0, C::kLinkerCheckBox, 0},
    {9555, 4205, 0, 0, 0, C::kMode397CheckBox, 0},
    {9556, 4206, 0, 0, 0, C::kModeCheckBox, 0},
    {9144, 764, 0, 0, 0, C::kGroupCheckBox, 0},
    {9148, 768, 0, 0, 0, C::kCheckBox, 0},
    {9149, 770, 0, 0, 0, C::kCheckBox, 0},
    {9156, 786, 0, 0, 0, C::kCheckBox, 0},
    {9157, 788, 0, 0, 0, C::kCheckBox, 0},
    {9163, 793, 0, 0, 0, C::kCheckBox, 0},
    {9164, 794, 0, 0, 0, C::kCheckBox, 0},
    {9165, 796, 0, 0, 0, C::kCheckBox, 0},
    // Pictures.
    {9087, 348, 0, 713, 0, C::kImage, 0},
    {9461, 376, 0, 682, 0, C::kModeImageLink, 9460},
    {9422, 299, 0, 690, 0, C::kModePicture, 0},
    {9085, 347, 0, 604, 0, C::kImage, 0},
    {9525, 5766, 0, 699, 0, C::kPanelImage, 0},
    {9444, 409, 0, 695, 0, C::kLayoutImage, 9420},
    {9445, 406, 0, 692, 0, C::kLayoutImage, 9420},
    {9406, 5655, 0, 0, 0, C::kTextList, 0},
    // Radios (their link: the group).
    {9021, 400, 0, 609, 0, C::kPictureRadio, 9020},
    {9022, 401, 0, 610, 0, C::kPictureRadio, 9020},
    {9003, 371, 0, 607, 651, C::kDualImageRadio, 9000},
    {9001, 370, 0, 606, 650, C::kDualImageRadio, 9000},
    {9005, 372, 0, 608, 652, C::kDualImageRadio, 9000},
    {10020, 460, 0, 703, 700, C::kLinkedDualImageRadio, 10001},
    {10021, 461, 0, 704, 701, C::kLinkedDualImageRadio, 10001},
    {9081, 330, 0, 0, 0, C::kRadioButton, 9080},
    {9082, 331, 0, 0, 0, C::kRadioButton, 9080},
    {9462, 264, 0, 683, 0, C::kModeRadio, 9460},
    {9463, 265, 0, 684, 0, C::kModeRadio, 9460},
    {9464, 263, 0, 682, 0, C::kModeRadio, 9460},
    {9482, 5500, 5500, 770, 0, C::kScaleRadio, 9480},
    {9483, 5501, 5501, 771, 0, C::kScaleRadio, 9480},
    {9484, 5502, 5502, 772, 0, C::kScaleRadio, 9480},
    {9485, 5503, 5503, 773, 0, C::kScaleRadio, 9480},
    {9481, 5504, 5504, 793, 0, C::kScaleRadio, 9480},
    {9501, 5600, 5600, 685, 0, C::kPanelModeRadio, 9500},
    {9502, 5601, 5601, 686, 0, C::kPanelModeRadio, 9500},
    {9503, 5602, 5602, 687, 0, C::kPanelModeRadio, 9500},
    {9504, 5603, 5603, 687, 0, C::kPanelModeRadio, 9500},
    // The layout modes and the booklet's choices.
    {9401, 5767, 0, 0, 0, C::kRadioButton, 9400},
    {9410, 5768, 0, 0, 0, C::kRadioButton, 9400},
    {9411, 5769, 0, 0, 0, C::kRadioButton, 9400},
    {9412, 5770, 0, 0, 0, C::kRadioButton, 9400},
    {9413, 5771, 0, 0, 0, C::kRadioButton, 9400},
    {9414, 5772, 0, 0, 0, C::kRadioButton, 9400},
    {9415, 5773, 0, 0, 0, C::kRadioButton, 9400},
    {9416, 5774, 0, 0, 0, C::kRadioButton, 9400},
    {9551, 4201, 0, 693, 0, C::kModeRadio, 9550},
    {9553, 4203, 0, 792, 0, C::kModeRadio, 9550},
    {9552, 4202, 0, 791, 0, C::kModeRadio, 9550},
    // The emulation pairs, the page's qualities and the categories.
    Pair(9242, 970, 963, 9241), Pair(9243, 1000, 964, 9241),
    Pair(9247, 970, 968, 9246), Pair(9248, 1000, 969, 9246),
    Pair(9261, 970, 987, 9260), Pair(9262, 1000, 988, 9260),
    Pair(9264, 970, 983, 9263), Pair(9265, 1000, 984, 9263),
    Pair(9281, 970, 979, 9280), Pair(9282, 1000, 980, 9280),
    Pair(9284, 970, 981, 9283), Pair(9285, 1000, 982, 9283),
    Pair(9287, 970, 972, 9286), Pair(9288, 1000, 973, 9286),
    Pair(9301, 970, 985, 9300), Pair(9302, 1000, 986, 9300),
    Pair(9304, 970, 968, 9303), Pair(9305, 1000, 990, 9303),
    Pair(9307, 970, 975, 9306), Pair(9308, 1000, 976, 9306),
    {9361, 5761, 0, 0, 0, C::kRadioButton, 9360},
    {9362, 5762, 0, 0, 0, C::kRadioButton, 9360},
    {9363, 5763, 0, 0, 0, C::kRadioButton, 9360},
    {9201, 958, 3729, 0, 0, C::kRadioButton, 9200},
    {9202, 959, 3730, 0, 0, C::kRadioButton, 9200},
    {9203, 960, 3731, 0, 0, C::kRadioButton, 9200},
    // The option pages' radios.
    {9141, 761, 0, 0, 0, C::kRadioButton, 9140},
    {9142, 762, 0, 0, 0, C::kRadioButton, 9140},
    {9143, 763, 0, 0, 0, C::kRadioButton, 9140},
    {9146, 766, 0, 0, 0, C::kRadioButton, 9145},
    {9147, 767, 0, 0, 0, C::kRadioButton, 9145},
    {9151, 781, 0, 0, 0, C::kRadioButton, 9150},
    {9152, 782, 0, 0, 0, C::kRadioButton, 9150},
    {9154, 784, 0, 0, 0, C::kRadioButton, 9153},
    {9155, 785, 0, 0, 0, C::kRadioButton, 9153},
    {9161, 791, 0, 0, 0, C::kRadioButton, 9160},
    {9162, 792, 0, 0, 0, C::kRadioButton, 9160},
    {9487, 5507, 0, 0, 0, C::kTileButton, 0},
    {9015, 373, 0, 0, 0, C::kHighResButton, 0},
    // Numbers: copies, lines per inch and the slider (its link: the thumb).
    {9111, 312, 0, 1, 999, C::kSpinEdit, kCopiesMirror},
    {9266, 966, 0, 6, 8, C::kSpinEdit, kLinesMirror},
    {9112, 313, 0, 1, 999, C::kSpinScroll, kCopiesMirror},
    {9267, 5760, 0, 6, 8, C::kSpinScroll, kLinesMirror},
    {10024, 503, 0, 0, 4, C::kSlider, 715},
};

// Bind later applies a static_cast chosen by the same class value, so the type made here has to be
// the one its case in Bind casts to, or derive from it. A new class therefore needs a case in both
// switches.
std::unique_ptr<BaseCtrl> Make(CtrlClass cls) {
  switch (cls) {
    case C::kFrame: return std::make_unique<FrameLabel>();
    case C::kLabel: return std::make_unique<LabelCtrl>();
    case C::kClickLabel: return std::make_unique<ClickLabel>();
    case C::kCaption: return std::make_unique<LinkedLabelMode>();
    case C::kPanelLabel: return std::make_unique<PanelLabel>();
    case C::kModePanel: return std::make_unique<ModePanel>();
    case C::kOptionPanel: return std::make_unique<OptionPanel>();
    case C::kModeFrame: return std::make_unique<ModeFrame>();
    case C::kRadioGroup: return std::make_unique<RadioGroup>();
    case C::kQualityGroup: return std::make_unique<QualityGroup>(QualityGroup::kSheetIds);
    case C::kPageQualityGroup: return std::make_unique<QualityGroup>(QualityGroup::kPageIds);
    case C::kRevealGroup: return std::make_unique<RevealGroup>();
    case C::kPrintModeGroup: return std::make_unique<PrintModeGroup>();
    case C::kLayoutModeGroup: return std::make_unique<LayoutModeGroup>();
    case C::kScaleGroup: return std::make_unique<ScaleGroup>();
    case C::kModeLinkedGroup: return std::make_unique<ModeLinkedGroup>();
    case C::kMode397Group: return std::make_unique<Mode397Group>();
    case C::kRevealDependentGroup: return std::make_unique<RevealDependentGroup>();
    case C::kCategoryGroup: return std::make_unique<CategoryGroup>();
    case C::kOptionPairGroup: return std::make_unique<OptionPairGroup>();
    case C::kPanelGroup: return std::make_unique<PanelGroup>();
    case C::kLinkedCombo: return std::make_unique<LinkedCombo>();
    case C::kPaperSizeCombo: return std::make_unique<PaperSizeCombo>();
    case C::kPairedPaperSizeCombo: return std::make_unique<PairedPaperSizeCombo>();
    case C::kMediaTypeCombo: return std::make_unique<MediaTypeCombo>();
    case C::kMediaTypeComboEx: return std::make_unique<MediaTypeComboEx>();
    case C::kModeListCombo: return std::make_unique<ModeListCombo>();
    case C::kOptionListCombo: return std::make_unique<OptionListCombo>();
    case C::kOptionValueCombo: return std::make_unique<OptionValueCombo>();
    case C::kPagePaperSizeCombo: return std::make_unique<PagePaperSizeCombo>();
    case C::kPageMediaTypeCombo: return std::make_unique<PageMediaTypeCombo>();
    case C::kTextList: return std::make_unique<TextListCtrl>();
    case C::kCheckBox: return std::make_unique<CheckBox>();
    case C::kImageSetCheckBox: return std::make_unique<ImageSetCheckBox>();
    case C::kRefreshCheckBox: return std::make_unique<RefreshCheckBox>();
    case C::kCaptionCheckBox: return std::make_unique<CaptionCheckBox>();
    case C::kMode396CheckBox: return std::make_unique<Mode396CheckBox>();
    case C::kLayoutCheckBox: return std::make_unique<LayoutCheckBox>();
    case C::kLinkerCheckBox: return std::make_unique<LinkerCheckBox>();
    case C::kMode397CheckBox: return std::make_unique<Mode397CheckBox>();
    case C::kModeCheckBox: return std::make_unique<ModeCheckBox>();
    case C::kGroupCheckBox: return std::make_unique<GroupCheckBox>();
    case C::kImage: return std::make_unique<ImageCtrl>();
    case C::kModeImageLink: return std::make_unique<ModeImageLink>();
    case C::kModePicture: return std::make_unique<ModePictureCtrl>();
    case C::kPanelImage: return std::make_unique<PanelImageCtrl>();
    case C::kLayoutImage: return std::make_unique<LayoutImageCtrl>();
    case C::kTextButton: return std::make_unique<TextButton>();
    case C::kTileButton: return std::make_unique<TileButton>();
    case C::kHighResButton: return std::make_unique<HighResButton>();
    case C::kPictureRadio: return std::make_unique<PictureRadio>();
    case C::kDualImageRadio: return std::make_unique<DualImageRadio>();
    case C::kLinkedDualImageRadio: return std::make_unique<LinkedDualImageRadio>();
    case C::kRadioButton: return std::make_unique<RadioButton>();
    case C::kModeRadio: return std::make_unique<ModeRadio>();
    case C::kScaleRadio: return std::make_unique<ScaleRadio>();
    case C::kPanelModeRadio: return std::make_unique<PanelModeRadio>();
    case C::kSpinEdit: return std::make_unique<SpinNumberEdit>();
    case C::kSpinScroll: return std::make_unique<SpinScroll>();
    case C::kSlider: return std::make_unique<SliderCtrl>();
  }
  // Each class in the enumeration has a case above, so this plain control is made only for a value
  // outside it.
  return std::make_unique<BaseCtrl>();
}

// The caption link of a picture radio's caption: the text buttons in table
// order.
size_t CaptionIndex(size_t row) {
  // Counts the kTextButton rows before the given one. For the row of 9004 these are 9023 and 9024,
  // so the index is 2, and pairs[2] in Link is {9003, 9004}. The table has five such rows and
  // captions five entries; adding, removing or moving a row means changing the array and the pairs
  // with it.
  size_t index = 0;
  for (size_t i = 0; i < row; ++i) index += kBindings[i].cls == C::kTextButton;
  return index;
}

}  // namespace

// The table is static, so the span stays valid without a SheetControls object. An index into it is
// the row that At and Bind take.
std::span<const ControlBinding> SheetBindings() { return kBindings; }

// Only constructs the objects; owner, ids and links arrive in Bind. Making them all first lets
// Find return the target of a link whose row is not bound yet.
SheetControls::SheetControls() {
  members.reserve(std::size(kBindings));
  for (const ControlBinding& b : kBindings) members.push_back(Make(b.cls));
}

// C++ destroys data members in reverse order of declaration, so without this body collate_link,
// captions, lines, copies and linker would go before the controls that were given pointers to
// them. The body runs first, while those objects still exist. pop_back also fixes the order within
// a vector, which its own destructor does not promise.
SheetControls::~SheetControls() {
  // The per-page controls first, then the members, newest first.
  for (auto& array : per_page)
    while (!array.empty()) array.pop_back();
  while (!members.empty()) members.pop_back();
}

// Searches in table order and returns null when no row has the item. With a repeated item the
// first row wins: Find(9042) gives the caption of 9051, and the caption of 9061 has to be reached
// by its row through At.
BaseCtrl* SheetControls::Find(uint16_t item) const {
  for (size_t i = 0; i < members.size(); ++i)
    if (kBindings[i].item == item) return members[i].get();
  return nullptr;
}

// Sets up one row's control by its class, with the page id kAnyPage in every case. The row has to
// be below the table's size, as neither index is checked.
void SheetControls::Bind(size_t row, BaseDlg* o, SheetLogic* logic, int v, int e) {
  const ControlBinding& b = kBindings[row];
  BaseCtrl* c = members[row].get();
  const uint16_t p = BaseWnd::kAnyPage;
  // Link 0 means no tie. Otherwise the first control with that item is taken, and the two casts
  // below give null when it is of another type. A label linked to 9080 gets all three pointers,
  // since a RevealGroup is also a RadioGroup; a radio linked to 9020 gets a group but no reveal.
  BaseCtrl* linked = b.link ? Find(b.link) : nullptr;
  auto* group = dynamic_cast<RadioGroup*>(linked);
  auto* reveal = dynamic_cast<RevealGroup*>(linked);
  // In the spin rows the link is 1 or 2 and names a mirror; no row has such an item, so linked is
  // null there. The edit 9111 and the scroll 9112 both carry kCopiesMirror and so receive the same
  // object, as 9266 and 9267 do with lines.
  ValueMirror* mirror = b.link == kCopiesMirror ? &copies : b.link == kLinesMirror ? &lines : nullptr;
  switch (b.cls) {
    // These classes are all set up through LabelCtrl and without a linked control, so a class
    // added to this list has to derive from LabelCtrl. Groups are not told their radios here; the
    // radio rows name their group instead.
    case C::kFrame:
    case C::kLabel:
    case C::kModePanel:
    case C::kOptionPanel:
    case C::kModeFrame:
    case C::kRadioGroup:
    case C::kQualityGroup:
    case C::kPageQualityGroup:
    case C::kRevealGroup:
    case C::kPrintModeGroup:
    case C::kLayoutModeGroup:
    case C::kScaleGroup:
    case C::kModeLinkedGroup:
    case C::kMode397Group:
    case C::kCategoryGroup:
    case C::kOptionPairGroup:
    case C::kPanelGroup: static_cast<LabelCtrl*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, nullptr); break;
    case C::kCaption: {
      static_cast<LabelCtrl*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, linked);
      // This is the other half of the tie: the caption has its list from Setup, and the list now
      // learns its caption. A list that is neither type keeps the one-way tie.
      if (auto* list = dynamic_cast<LinkedCombo*>(linked)) list->SetCaption(c);
      if (auto* list = dynamic_cast<OptionValueCombo*>(linked)) list->SetCaption(c);
      break;
    }
    case C::kPanelLabel: static_cast<PanelLabel*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, reveal); break;
    case C::kClickLabel:
      static_cast<ClickLabel*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, linked, &collate_link);
      break;
    case C::kRevealDependentGroup:
      static_cast<RevealDependentGroup*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, reveal);
      break;
    case C::kLinkedCombo:
    case C::kPaperSizeCombo:
    case C::kPairedPaperSizeCombo:
    case C::kMediaTypeCombo:
    case C::kMediaTypeComboEx:
    case C::kPageMediaTypeCombo:
      // These lists share one linker, so Prepare has to run before the first of them is bound.
      // kPageMediaTypeCombo belongs here too, while kPagePaperSizeCombo takes the logic directly.
      static_cast<LinkedCombo*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, &linker);
      break;
    case C::kModeListCombo:
      static_cast<ListCtrl*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, KeyedList::kComboBox,
                                       logic->TableFor(b.item, false));
      break;
    case C::kOptionListCombo:
      static_cast<ListCtrl*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, KeyedList::kComboBox, nullptr);
      break;
    case C::kOptionValueCombo: static_cast<OptionValueCombo*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, logic); break;
    case C::kPagePaperSizeCombo:
      static_cast<PagePaperSizeCombo*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, logic);
      break;
    case C::kTextList:
      // 9403 is the item of the mode list combo, so the text list 9406 asks for that list's table
      // and not for one under its own item.
      static_cast<TextListCtrl*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, logic->TableFor(9403, false));
      break;
    case C::kCheckBox:
    case C::kImageSetCheckBox:
    case C::kRefreshCheckBox:
    case C::kCaptionCheckBox:
    case C::kMode396CheckBox:
    case C::kLayoutCheckBox:
    case C::kLinkerCheckBox:
    case C::kMode397CheckBox:
    case C::kModeCheckBox:
    case C::kGroupCheckBox:
    case C::kTileButton:
    // These rows carry no link. Those that work with other controls, such as 9084, 9520 and 9487,
    // are tied to them in Link.
    case C::kHighResButton: c->Setup(o, p, b.item, b.ctrl, b.text, v, e); break;
    case C::kImage:
    case C::kModePicture:
    case C::kPanelImage: static_cast<ImageCtrl*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, b.a); break;
    case C::kModeImageLink:
      static_cast<ModeImageLink*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, b.a,
                                            dynamic_cast<LayoutModeGroup*>(linked));
      break;
    case C::kLayoutImage:
      static_cast<LayoutImageCtrl*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, b.a, dynamic_cast<ModePanel*>(linked));
      break;
    case C::kTextButton:
      // The row's link is not used here. The button gets the address of its ClickLink, and Link
      // fills in both ends afterwards. That address holds because captions is an array inside a
      // struct that cannot be copied.
      static_cast<TextButton*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, 0, &captions[CaptionIndex(row)]);
      break;
    case C::kPictureRadio:
    case C::kModeRadio:
    case C::kScaleRadio:
    case C::kPanelModeRadio: static_cast<ImageRadio*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, b.a, group); break;
    case C::kDualImageRadio:
      static_cast<DualImageRadio*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, b.a, b.b, group);
      break;
    case C::kLinkedDualImageRadio:
      // Two groups are involved: the radio's own, 10001, comes through the row's link, and the
      // reveal group 9080 has no column of its own in the row, so it is looked up by item.
      static_cast<LinkedDualImageRadio*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, b.a, b.b, group,
                                                   Get<RevealGroup>(9080));
      break;
    case C::kRadioButton: static_cast<RadioButton*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, group); break;
    case C::kSpinEdit:
      static_cast<SpinNumberEdit*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, int16_t(b.a), int16_t(b.b), mirror);
      break;
    case C::kSpinScroll:
      static_cast<SpinScroll*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, int16_t(b.a), int16_t(b.b), 1, mirror);
      break;
    case C::kSlider:
      // The link goes on as a plain number, not as a control: 715 matches no item, so the lookup
      // above gave null.
      static_cast<SliderCtrl*>(c)->Setup(o, p, b.item, b.ctrl, b.text, v, e, int16_t(b.a), int16_t(b.b), b.link);
      break;
  }
}

void SheetControls::Prepare(SheetLogic* logic) {
  // The lists take their entries from the linker as they are bound.
  linker.Init(logic, Get<ModePanel>(9420), Get<QualityGroup>(9000));
}

// Makes the ties that the table cannot hold. The items are written out here and have to agree with
// the table: Get gives null when an item is absent or its object is not of the requested type, and
// the results on which a method is called at once must not be null.
void SheetControls::Link(SheetLogic* logic, uint32_t ui_flags) {
  auto* panel = Get<ModePanel>(9420);
  auto* modes = Get<PrintModeGroup>(9400);
  auto* quality = Get<QualityGroup>(9000);
  panel->SetPicture(Get<ModePictureCtrl>(9422));
  panel->SetImageLink(Get<PanelImageCtrl>(9525));
  panel->SetTileButton(Find(9487));
  panel->SetFrame(Get<ModeFrame>(9554));
  panel->SetHintControl(Find(9403));
  // The six boxes are made as six classes, and 9556 alone is a plain ModeCheckBox. The others are
  // fetched through that type, so their classes have to keep deriving from it. The four groups
  // below depend on ModeLinkedGroup in the same way.
  for (uint16_t item : {9441, 9442, 9555, 9556, 9440, 9446}) panel->RegisterModeCheckBox(Get<ModeCheckBox>(item));
  for (uint16_t item : {9460, 9480, 9500, 9550}) panel->RegisterModeGroup(Get<ModeLinkedGroup>(item));
  Get<ModeCheckBox>(9441)->SetLinkedControl(Find(9445));
  Get<ModeCheckBox>(9442)->SetLinkedControl(Find(9444));
  Get<Mode397CheckBox>(9555)->Register(Get<Mode397Group>(9550));
  Get<LayoutModeGroup>(9460)->SetCaptionBox(Find(9440));
  // Completes collate_link, whose address the caption 9447 received in Bind: the check box 9440
  // gets the same object, and the caption becomes its partner.
  Get<CaptionCheckBox>(9440)->SetCaptionLink(&collate_link);
  collate_link.SetPartner(Find(9447));
  for (uint16_t item = 9501; item <= 9504; ++item) Get<PanelModeRadio>(item)->SetPanel(panel);

  linker.SetOptionCheckBox(Find(9520));
  Get<LinkerCheckBox>(9520)->SetLinker(&linker);
  modes->SetLinks(panel, logic, quality);
  modes->SetTextList(Find(9406));
  Get<ModeListCombo>(9403)->SetLinks(panel, modes);
  quality->SetHighResButton(Find(9015));
  quality->SetMediaSource(logic, panel, ui_flags);
  Get<ScaleGroup>(9480)->SetLogic(logic);
  Get<TileButton>(9487)->SetLinks(logic, Get<RadioGroup>(9480), Find(9021));
  Get<ImageSetCheckBox>(9084)->SetLinks(quality, Get<ImageSetGroup>(10001), Get<ImageCtrl>(9085));
  // These three lists and 9053 share the sheet's quality group 9000. The page's list 9382 gets
  // 9360 instead, the group made with the page's ids.
  for (uint16_t item : {9059, 9060, 9563}) Get<MediaTypeCombo>(item)->SetQualityGroup(quality);
  auto* media = Get<MediaTypeComboEx>(9053);
  media->SetQualityGroup(quality);
  media->SetModeLinks(modes, Get<Mode396CheckBox>(9441));
  Get<MediaTypeCombo>(9382)->SetQualityGroup(Get<QualityGroup>(9360));

  auto* options = Get<OptionPanel>(9240);
  for (uint16_t item : {9241, 9246, 9260, 9263, 9280, 9283, 9286, 9300, 9303, 9306})
    options->AddGroup(Get<OptionPairGroup>(item));
  options->AddMember(Get<OptionValueCombo>(9245));
  // This member is not a control of the table but the mirror shared by the edit 9266 and the
  // scroll 9267, so the panel holds one object for the two of them.
  options->AddMember(&lines);
  // The three form a chain: the category group 9200 is given the list 9221, which in turn is given
  // the option panel 9240.
  Get<OptionListCombo>(9221)->SetLinks(logic, options);
  Get<CategoryGroup>(9200)->SetOptionList(Get<OptionListCombo>(9221));
  Get<GroupCheckBox>(9144)->Register(Get<PanelGroup>(9140));

  // Each pair is a picture radio and its caption button, in the order of the kTextButton rows and
  // not by number: 9003 comes before 9001. Bind gave each button the entry of captions at its
  // CaptionIndex, so a pair moved to another place would join a button to another caption's radio.
  const uint16_t pairs[5][2] = {{9021, 9023}, {9022, 9024}, {9003, 9004}, {9001, 9002}, {9005, 9006}};
  for (int i = 0; i < 5; ++i) {
    captions[i].SetBoth(Find(pairs[i][0]), Find(pairs[i][1]));
    // A picture that cannot be chosen greys its caption too.
    if (auto* radio = dynamic_cast<PictureRadio*>(Find(pairs[i][0]))) radio->SetCaptionLink(&captions[i]);
  }
}

// The id is stored first because Refresh reads it back. Without a window Refresh does nothing, but
// the id stays for a later call.
void StatusLabel::ShowString(uint16_t text_id) {
  SetTextId(text_id);
  Refresh();
}

void StatusImage::OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  // The fitted drawing needs a window, a draw request and a bitmap. When one is lacking, the base
  // class handles the call, and it may then receive a null item.
  if (GetHwnd() && item && Bitmap())
    DrawBitmapFitted(GetHwnd(), Bitmap(), item->hDC);
  else
    ImageCtrl::OnDrawItem(item);
}

// Calls BaseWnd::Refresh directly and then sets the window text itself. The string comes from the
// owner's monitor link; with text id 0, no owner or no link, nothing is looked up.
void StatusLabel::Refresh() {
  if (!GetHwnd()) return;
  BaseWnd::Refresh();
  MonitorLink* link = Owner() ? Owner()->GetMonitorLink() : nullptr;
  ui::SetWindowTextW(GetHwnd(), GetTextId() && link ? link->LoadString(GetTextId()) : u"");
}
