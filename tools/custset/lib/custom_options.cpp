/*
 * Holds the option and code tables and moves their values between the rules file and section
 * "Common". For the list, ReadOfferedOptions picks rows, ReadOption gets each present value and
 * StoreOptions writes the ticked states; a code goes through FindOptionCode to ApplyOptionCode.
 * Functions that use the store open it anew, so they share no handle. The caller must fill the
 * checked field before StoreOptions, which compares against it.
 */
#include "tools/custset/lib/custom_options.h"

#include <array>
#include <string>

#include "comsvc/cis_store.h"
#include "platform/win/text.h"
#include "platform/win/write_problem.h"

namespace {

// The order counts: the earlier rows win the ten places, so with all twelve keys listed
// ThickenLine and UserModeText are left out.
constexpr std::array<OptionEntry, 12> kTable = {{
    {u"GrandelTechnology", 598, true},
    {u"Rectangles", 603, true},
    {u"Bidi", 602, false},
    {u"ScaleHatch", 599, false},
    {u"ImageSharpening", 605, false},
    {u"TreatBlack", 606, false},
    {u"OptimizedKF", 606, false},
    {u"NoIncreaseDryTime", 610, true},
    {u"NetBidi", 611, false},
    {u"FastTransDryTime", 600, false},
    {u"ThickenLine", 612, false},
    {u"UserModeText", 604, true},
}};

// These restart flags are separate from those in kTable: NoIncreaseDryTime asks when changed in
// the list, but not through 223 or 224.
constexpr std::array<OptionCode, 20> kCodes = {{
    {182, u"Rectangles", 1, true, false},         {184, u"Rectangles", 0, true, false},
    {188, u"GrandelTechnology", 1, true, false},  {183, u"GrandelTechnology", 0, true, false},
    {189, u"ImageSharpening", 1, false, false},   {190, u"ImageSharpening", 0, false, false},
    {191, u"TreatBlack", 1, false, false},        {192, u"TreatBlack", 0, false, false},
    {193, u"UserModeText", 1, true, false},       {194, u"UserModeText", 0, true, false},
    {195, u"Bidi", 1, false, false},              {196, u"Bidi", 0, false, false},
    {197, u"ScaleHatch", 1, false, false},        {198, u"ScaleHatch", 0, false, false},
    {221, u"UseSystemSpooler", 1, true, true},    {222, u"UseSystemSpooler", 0, true, true},
    {223, u"NoIncreaseDryTime", 1, false, false}, {224, u"NoIncreaseDryTime", 0, false, false},
    {225, u"NetBidi", 1, false, false},           {226, u"NetBidi", 0, false, false},
}};

constexpr int32_t kWindows95 = 2;
constexpr uint32_t kRuleChars = 32;

}  // namespace

std::span<const OptionEntry> OptionTable() { return kTable; }

std::vector<OfferedOption> ReadOfferedOptions(const std::filesystem::path& rules, int32_t os_version) {
  const std::u16string file = win::FromUtf8(rules.string());
  const std::u16string os_section = u"ConfigDefault," + win::FromUtf8(std::to_string(os_version - 1));
  CISErr os_err = kCISOk, common_err = kCISOk;
  const CrossInstanceStore os_rules(&os_err, os_section.c_str(), kCISPrivate, file.c_str());
  const CrossInstanceStore rules_store(&common_err, u"ConfigDefault", kCISPrivate, file.c_str());
  std::vector<OfferedOption> offered;
  // One missing section is no obstacle, as the keys are then looked up in the other alone.
  if (os_err != kCISOk && common_err != kCISOk) return offered;
  for (const OptionEntry& e : kTable) {
    if (offered.size() == kMostOffered) break;
    char16_t value[kRuleChars + 1] = {};
    // The common section is asked only when the OS section gives no value, so the more specific
    // one wins. A value longer than kRuleChars fails the read and does not count as listed.
    const bool listed = (os_err == kCISOk && os_rules.RetrieveStr(e.key, value, kRuleChars + 1) == kCISOk) ||
                        (common_err == kCISOk && rules_store.RetrieveStr(e.key, value, kRuleChars + 1) == kCISOk);
    if (!listed) continue;
    const uint16_t fallback = value[0] >= u'0' && value[0] <= u'9' ? static_cast<uint16_t>(value[0] - u'0') : 0;
    offered.push_back({&e, fallback});
  }
  return offered;
}

const OptionCode* FindOptionCode(int32_t code) {
  for (const OptionCode& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

ApplyResult ApplyOptionCode(const OptionCode& code, int32_t os_version) {
  if (code.windows95_only && os_version != kWindows95) return ApplyResult::kUnchanged;
  CISErr err = kCISOk;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  if (err != kCISOk) return ApplyResult::kNoStore;
  // Read before the store below, or the comparison would find every value unchanged.
  const uint16_t before = common.RetrieveWord(code.key);
  if (common.StoreWord(code.key, code.value) != kCISOk) return ApplyResult::kNoStore;
  if (before == code.value) return ApplyResult::kUnchanged;
  return code.restart ? ApplyResult::kAskRestart : ApplyResult::kChanged;
}

bool ReadOption(const OfferedOption& option, bool* stored_ok) {
  CISErr err = kCISOk;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  if (stored_ok) *stored_ok = err == kCISOk;
  // Without the store the default stands in, so the list can still show a state.
  if (err != kCISOk) return option.fallback != 0;
  uint16_t fallback = option.fallback;
  return common.RetrieveOrStoreWord(option.entry->key, fallback) != 0;
}

// Here stored_ok must not be null, unlike in ReadOption. A failed write clears it but the loop
// goes on, so the remaining states are still tried.
bool StoreOptions(const std::vector<OfferedOption>& options, const std::vector<bool>& states, bool* stored_ok) {
  CISErr err = kCISOk;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  *stored_ok = err == kCISOk;
  if (err != kCISOk) return false;
  bool restart = false;
  for (size_t i = 0; i < options.size() && i < states.size(); ++i) {
    if (common.StoreWord(options[i].entry->key, states[i] ? 1 : 0) != kCISOk) *stored_ok = false;
    // The state at opening is the yardstick: Rectangles going from off to on asks for a restart,
    // while Bidi, without the flag, does not.
    restart = restart || (options[i].entry->restart && states[i] != options[i].checked);
  }
  return restart;
}

std::string OptionStoreProblem() {
  CISErr err = kCISOk;
  const CrossInstanceStore common(&err, u"Common", kCISMain);
  const std::filesystem::path file(win::ToUtf8(common.FilePath()));
  const std::string place = win::WriteProblem(file);
  // A reason that already starts with the file's path is returned as it is, so the path is not
  // named twice.
  if (place.empty() || place.rfind(file.string() + ":", 0) == 0) return place.empty() ? file.string() : place;
  return file.string() + " (" + place + ")";
}
