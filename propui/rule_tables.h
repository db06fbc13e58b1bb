#pragma once
// The sheet's fixed tables: which controls each layout mode and printer
// option has, shows and enables; each item's help topic and status text;
// and how the picture buttons draw their images.
#include <cstdint>

class BaseWnd;

// Control state: bit 0 available, bit 1 visible, bit 2 enabled.
enum : uint8_t { kStateAvailable = 1, kStateVisible = 2, kStateEnabled = 4 };

// The layout modes in the stored column order of the mode table, and the
// options in that of the option table.
inline constexpr uint16_t kModeColumns[8] = {394, 396, 374, 395, 398, 397, 399, 392};
inline constexpr uint16_t kOptionColumns[12] = {961, 997, 967, 996, 994, 999, 992, 993, 971, 995, 990, 974};

struct ModeStateRow {
  uint16_t item;
  uint8_t state[8];
};
struct OptionStateRow {
  uint16_t item;
  uint8_t state[12];
};
struct HelpRow {
  uint16_t item, topic, text;
};
// The image record of a picture button: kind 0 bitmap, 1 icon; map flag 1
// draws magenta in the button-face colour.
struct BitmapAttributes {
  uint16_t id, kind, map, spare;
};
static_assert(sizeof(BitmapAttributes) == 8);

extern const ModeStateRow kModeStateMatrix[78];
extern const OptionStateRow kOptionStateMatrix[24];
extern const HelpRow kHelpTable[241];  // the last row is zeros
extern const BitmapAttributes kBitmapAttributeTable[68];

// The state of the first row of the item in the mode's (option's) column:
// 1; 0 and nothing stored for an unknown item or a mode without a column.
int LookupModeState(uint16_t item, uint16_t mode, uint8_t* state);
int LookupOptionState(uint16_t item, uint16_t option, uint8_t* state);

// Phase 0 refreshes the flags. Phase 1 (build) gives an available control
// its flags and realizes it (shown and enabled by them). Phase 2 (tear down)
// hides an unavailable control's item and unrealizes it, harvesting its
// value; the attachment and the recorded subclass stay. Items belong to the
// page templates, so no window is made or destroyed.
void ApplyControlState(BaseWnd& control, uint8_t state, int phase);
// For the control's own item; an item or mode without a state leaves the
// control alone.
void ApplyModeState(BaseWnd& control, uint16_t mode, int phase);
void ApplyOptionState(BaseWnd& control, uint16_t option, int phase);

// Column 0 the help topic, 2 the status-text id: 1 when the item has a row.
int LookupHelpColumn(int column, uint16_t item, uint16_t* value);
// Both outputs cleared, then looked up: 1 only when both were found.
int HelpIdForControl(uint16_t item, uint16_t* topic, uint16_t* text);
// Copies the picture's row into `out` (1); leaves it alone when the id has
// none (0).
int LookupBitmapAttributes(uint16_t id, BitmapAttributes* out);
// The caption string of a layout mode; 0 for any other value.
uint16_t ModeCaptionId(uint16_t mode);
