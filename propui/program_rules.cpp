/*
 * Looks up the calling program's rule and turns the item for the running OS family into a number
 * and flag bits in the device mode. ProgramName must be filled before ApplyProgramRules runs,
 * because it is the key. The value found passes through PickRuleItem to the two parsers; when no
 * rule or item is found, both fields stay zero.
 */
#include "propui/program_rules.h"

#include <algorithm>
#include <vector>

#include "comsvc/cis_store.h"
#include "comsvc/cs_system.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

// The items of a rule value, split at commas outside double quotes.
std::vector<std::u16string> SplitItems(std::u16string_view value) {
  // Starting with one item makes an empty value yield one empty item. Quote characters stay in the
  // text for PickRuleItem to remove, and an unclosed quote keeps the later commas in the same
  // item.
  std::vector<std::u16string> items(1);
  bool quoted = false;
  for (char16_t c : value) {
    if (c == u'"') quoted = !quoted;
    if (c == u',' && !quoted)
      items.emplace_back();
    else
      items.back() += c;
  }
  return items;
}

// The leading decimal digits of `s` as a number (0 when none), saturating.
uint32_t LeadingNumber(std::u16string_view s, size_t* used) {
  uint64_t v = 0;
  size_t i = 0;
  // Clamping at every digit keeps the product far below the 64-bit limit, however long the digit
  // run is.
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = std::min<uint64_t>(v * 10 + (s[i] - u'0'), 0xFFFFFFFF);
  if (used) *used = i;
  return static_cast<uint32_t>(v);
}

}  // namespace

void PickRuleItem(char16_t* out, size_t size, const char16_t* value, int32_t os_code) {
  if (!out || size == 0) return;
  // Emptied first, so each later early return leaves a terminated empty string, which the caller
  // takes as no item.
  out[0] = 0;
  if (!value || os_code < 1 || os_code > 3) return;
  auto items = SplitItems(value);
  if (size_t(os_code) > items.size()) return;
  std::u16string_view item = items[size_t(os_code - 1)];
  while (!item.empty() && Blank(item.front())) item.remove_prefix(1);
  while (!item.empty() && Blank(item.back())) item.remove_suffix(1);
  // Needs two characters, so a lone quote is kept. For family 2, the value 1|2, "5|3" gives 5|3.
  if (item.size() >= 2 && item.front() == u'"' && item.back() == u'"') item = item.substr(1, item.size() - 2);
  const size_t n = std::min(item.size(), size - 1);
  std::copy_n(item.data(), n, out);
  out[n] = 0;
}

void ParseRuleNumber(DRIVERDEVMODE* dm, const char16_t* item) {
  if (!dm || !item) return;
  std::u16string_view s(item);
  // Without a bar the number stays as it was; an item starting with a bar sets it to 0.
  if (s.find(u'|') == std::u16string_view::npos) return;
  dm->ProgramNumber = LeadingNumber(s, nullptr);
}

void ParseRuleFlags(DRIVERDEVMODE* dm, const char16_t* item) {
  if (!dm || !item) return;
  std::u16string_view s(item);
  for (size_t bar = s.find(u'|'); bar != std::u16string_view::npos; bar = s.find(u'|', bar + 1)) {
    const uint32_t b = LeadingNumber(s.substr(bar + 1), nullptr);
    // For 5|3|8 the loop sets 0x4 and then 0x80. A bar with no digit after it reads as 0 and sets
    // bit 0. Numbers above 32 are ignored, as the shift would exceed the field's width.
    if (b <= 1)
      dm->ProgramFlags |= 1;
    else if (b <= 32)
      dm->ProgramFlags |= 1u << (b - 1);
  }
}

int32_t ApplyProgramRules(DRIVERDEVMODE* dm) {
  if (!dm) return 1;
  dm->ProgramNumber = 0;
  dm->ProgramFlags = 0;
  char16_t path[256];
  if (CSGetPrinterDriverDir(path, 256) != 0 || CSPathCat(path, 256, u"APPRULES.CFG") != 0) return 1;
  CISErr err = 0;
  CrossInstanceStore rules(&err, u"COMMON", kCISPrivate, path);
  char16_t name[256] = {};
  // Copies at most 254 characters into a zeroed buffer of 256, so the key is terminated even if
  // ProgramName is full.
  std::copy_n(dm->ProgramName, 254, name);
  if (err != 0 || !name[0]) return 1;
  char16_t value[kRuleValueChars + 1];
  const CISErr got = rules.RetrieveStr(name, value, kRuleValueChars + 1);
  if (got != kCISOk && got != kCISErrTooLong) return 1;  // a longer value is read cut
  char16_t item[16];
  PickRuleItem(item, 16, value, CSGetOSVersion());
  if (item[0]) {
    ParseRuleNumber(dm, item);
    ParseRuleFlags(dm, item);
  }
  return 1;
}

std::u16string CallingProgram() { return win::MainModuleBaseName(); }

bool IsSpoolerProgram(const std::u16string& name) { return win::EqualsNoCase(name, u"spoolss"); }

void SetProgramName(DRIVERDEVMODE* dm, const std::u16string& name) {
  constexpr size_t kRoom = sizeof(dm->ProgramName) / sizeof(char16_t);
  const size_t n = std::min(name.size(), kRoom - 1);
  std::fill(std::begin(dm->ProgramName), std::end(dm->ProgramName), char16_t(0));
  std::copy_n(name.data(), n, dm->ProgramName);
}
