/*
 * Carries the option pages' settings between the driver store and the sheet's controls. Both
 * directions walk the same table: OptionWordsFor picks it by template id, a row with a check box
 * item is done with that box, and any other row goes through its radio choices. A control the
 * caller's finder does not have is skipped, and nothing is touched when the store fails to open.
 */
#include "propui/option_words.h"

#include "comsvc/cis_store.h"
#include "propui/base_ctrl.h"

namespace {
constexpr int32_t kDriverStore = 0;  // the driver settings store

// Pages 181, 184 and 5953 share one layout of words.
constexpr OptionWord kMessagesPage[] = {
    {u"Options", 4, 0, {{1, 9151}, {4, 9152}, {0, 0}}},
    {u"NwJobs", 1, 0, {{1, 9154}, {2, 9155}, {0, 0}}},
    {u"JobDone", 1, 9156, {}},
    {u"AudEnable", 1, 9157, {}},
};
constexpr OptionWord kContinuePage[] = {
    {u"Options", 3, 0, {{1, 9141}, {2, 9142}, {3, 9143}}},
    {u"PrtContinue", 1, 9144, {}},
    {u"NwJobs", 1, 0, {{1, 9146}, {2, 9147}, {0, 0}}},
    {u"JobDone", 1, 9148, {}},
    {u"AudEnable", 1, 9149, {}},
};
// The tables name words of one section, so "Options" saved by one page is what another page loads.
// A 2 chosen on page 182 selects neither radio here, where the values are 1 and 4.
constexpr OptionWord kDryTimePage[] = {
    {u"Options", 4, 0, {{1, 9161}, {4, 9162}, {0, 0}}},
    {u"NDryTime", 1, 9163, {}},
    {u"NBidi", 1, 9164, {}},
    {u"AudEnable", 1, 9165, {}},
};
}  // namespace

std::span<const OptionWord> OptionWordsFor(uint16_t template_id) {
  switch (template_id) {
    case 181:
    case 184:
    case 5953: return kMessagesPage;
    case 182: return kContinuePage;
    case 183: return kDryTimePage;
    default: return {};
  }
}

int LoadOptionWords(uint16_t template_id, const ControlFinder& find) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"Common", kDriverStore);
  if (err != 0) return -1;
  for (const OptionWord& w : OptionWordsFor(template_id)) {
    uint16_t def = w.def;
    const uint16_t value = store.RetrieveOrStoreWord(w.key, def);
    if (w.box) {
      if (BaseCtrl* box = find(w.box)) box->SetValue(value == 1 ? 1 : 0);
      continue;
    }
    // With 4 stored for page 183, item 9161 gets 0 and item 9162 gets 1; the {0, 0} filler has no
    // item and is not looked up.
    for (const OptionChoice& c : w.choices)
      if (BaseCtrl* radio = c.item ? find(c.item) : nullptr) radio->SetValue(c.value == value ? 1 : 0);
  }
  return 1;
}

int SaveOptionWords(uint16_t template_id, const ControlFinder& find) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"Common", kDriverStore);
  if (err != 0) return -1;
  for (const OptionWord& w : OptionWordsFor(template_id)) {
    if (w.box) {
      if (BaseCtrl* box = find(w.box)) store.StoreWord(w.key, box->GetValue() == 1 ? 1 : 0);
      continue;
    }
    for (const OptionChoice& c : w.choices) {
      BaseCtrl* radio = c.item ? find(c.item) : nullptr;
      if (radio && radio->GetValue() == 1) {
        store.StoreWord(w.key, c.value);
        break;
      }
    }
  }
  return 1;
}
