#pragma once
// The option pages' words: 16-bit values of the driver settings section
// "Common", each shown by a radio group (one item per value) or a check box.
#include <cstdint>
#include <functional>
#include <span>

class BaseCtrl;

struct OptionChoice {
  uint16_t value, item;
};
struct OptionWord {
  const char16_t* key;
  uint16_t def;
  uint16_t box;  // the check box's item; 0 for a radio group
  OptionChoice choices[3];
};

// The words of an option page by template id; empty for other pages.
std::span<const OptionWord> OptionWordsFor(uint16_t template_id);

// The sheet's control of an item id; null when it has none.
using ControlFinder = std::function<BaseCtrl*(uint16_t item)>;

// Reads the page's words (an absent word is stored with its default) into
// its controls: a radio group selects the item of the value, and none for
// a value it lacks; a check box is checked for 1. -1 when section "Common"
// cannot be opened, else 1.
int LoadOptionWords(uint16_t template_id, const ControlFinder& find);
// Stores the page's words from its controls: the value of the selected
// radio (a group without a selection keeps its word), a check box 1 or 0.
int SaveOptionWords(uint16_t template_id, const ControlFinder& find);
