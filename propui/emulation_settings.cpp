/*
 * Moves the emulation settings between the profile file, an array of sixteen words and the page's
 * controls. One table, indexed by word, gives each key its name and default; two more tie words to
 * radio items. Reading turns the symbol set and paper into string ids, and writing turns them
 * back, so the words in memory differ from the file's numbers for those two. The control routines
 * do not touch the file: a caller reads, loads, saves and then writes.
 */
#include "propui/emulation_settings.h"

#include <string>

#include "platform/win/ini_file.h"
#include "propui/base_ctrl.h"
#include "propui/capabilities_dll.h"

namespace {
constexpr char16_t kFile[] = u"GFXDRV.INI";
constexpr char16_t kSection[] = u"PERSEMUL";

struct Key {
  const char16_t* name;
  int16_t def;
};
// The position in this table is the word's number in EmulationSettings, so the rows must follow
// that enum.
constexpr Key kKeys[EmulationSettings::kWordCount] = {
    {u"SymbolSet", 277}, {u"CarriageReturnDefinition", 0}, {u"FontSize", 0}, {u"Typeface", 0},
    {u"Extension", 0},   {u"Personality", 0},              {u"PrintMode", 0}, {u"TopMargin", 0},
    {u"CodeType", 0},    {u"AutoWrap", 0},                 {u"Condense", 0},  {u"LinesPerInch", 6},
    {u"TextQuality", 0}, {u"PrintQuality", 1},             {u"PaperSize", 2}, {u"PaperType", 0},
};
// The order the keys are written in.
constexpr uint8_t kWriteOrder[EmulationSettings::kWordCount] = {13, 14, 15, 0, 5, 2, 3, 4, 1, 6, 7, 8, 12, 9, 10, 11};

// The radio pairs: the first item for 0, the second for any other value.
struct Pair {
  uint8_t word;
  uint16_t first, second;
};
constexpr Pair kPairs[] = {
    {EmulationSettings::kCarriageReturn, 9242, 9243}, {EmulationSettings::kFontSize, 9247, 9248},
    {EmulationSettings::kTypeface, 9287, 9288},       {EmulationSettings::kExtension, 9307, 9308},
    {EmulationSettings::kPrintMode, 9281, 9282},      {EmulationSettings::kTopMargin, 9284, 9285},
    {EmulationSettings::kCodeType, 9264, 9265},       {EmulationSettings::kAutoWrap, 9261, 9262},
    {EmulationSettings::kCondense, 9304, 9305},       {EmulationSettings::kTextQuality, 9301, 9302},
};
// Three-way groups: the items of the values 0, 1 and 2 and the item of any
// other value.
struct Triple {
  uint8_t word;
  uint16_t items[3], other;
};
// `other` must be the first or second item of its row, because SaveEmulationControls derives the
// value for an empty group from it: 0 for personality, 1 for print quality.
constexpr Triple kTriples[] = {
    {EmulationSettings::kPersonality, {9201, 9202, 9203}, 9201},
    {EmulationSettings::kPrintQuality, {9361, 9362, 9363}, 9362},
};
constexpr uint16_t kLinesPerInch = 9266, kLinesPerInchMirror = 9267;

void Set(const ControlFinder& find, uint16_t item, int value) {
  if (BaseCtrl* c = find(item)) c->SetValue(value);
}
bool IsSet(const ControlFinder& find, uint16_t item) {
  BaseCtrl* c = find(item);
  return c && c->GetValue() == 1;
}
}  // namespace

int ReadEmulationInt(const char16_t* key, int def) {
  const auto text = win::ProfileGet(win::ProfilePath(kFile), kSection, key);
  // The default stands in only for a missing key. Text that does not start with a number gives 0,
  // and "-12abc" gives -12.
  if (!text) return def;
  // As the profile call reads it: an optional sign and the leading digits.
  size_t i = 0;
  const bool negative = i < text->size() && (*text)[i] == u'-';
  if (negative) ++i;
  long long v = 0;
  for (; i < text->size() && (*text)[i] >= u'0' && (*text)[i] <= u'9' && v < 0x7FFFFFFF; ++i)
    v = v * 10 + ((*text)[i] - u'0');
  return int(negative ? -v : v);
}

void WriteEmulationInt(const char16_t* key, int value) {
  const std::string digits = std::to_string(value);
  win::ProfileSet(win::ProfilePath(kFile), kSection, key, std::u16string(digits.begin(), digits.end()));
}

void ReadEmulationSettings(EmulationSettings* out) {
  for (int i = 0; i < EmulationSettings::kWordCount; ++i)
    out->words[i] = int16_t(ReadEmulationInt(kKeys[i].name, kKeys[i].def));
  out->words[EmulationSettings::kSymbolSet] =
      int16_t(CapabilitiesDll::SymbolSetString(uint16_t(out->words[EmulationSettings::kSymbolSet])));
  out->words[EmulationSettings::kPaperSize] =
      int16_t(CapabilitiesDll::ConvertPaper(11, uint16_t(out->words[EmulationSettings::kPaperSize])));
}

void WriteEmulationSettings(const EmulationSettings& in) {
  // The order list must name each word once, since a word left out would not be written.
  // Conversions work on a local, so the caller's words keep their string ids.
  for (uint8_t i : kWriteOrder) {
    int value = in.words[i];
    if (i == EmulationSettings::kSymbolSet) value = CapabilitiesDll::SymbolSetFromString(uint16_t(value));
    if (i == EmulationSettings::kPaperSize) value = CapabilitiesDll::ConvertPaper(12, uint16_t(value));
    WriteEmulationInt(kKeys[i].name, value);
  }
}

void LoadEmulationControls(const EmulationSettings& in, const ControlFinder& find) {
  for (const Pair& p : kPairs) {
    // A stored AutoWrap of 5 selects the second item, 9262, and is saved back as 1.
    const bool second = in.words[p.word] != 0;
    Set(find, p.first, second ? 0 : 1);
    Set(find, p.second, second ? 1 : 0);
  }
  for (const Triple& t : kTriples) {
    const int16_t v = in.words[t.word];
    // A print quality of 7 lies outside 0 to 2 and so selects 9362, while a personality of -1
    // selects 9201.
    const uint16_t chosen = v >= 0 && v <= 2 && t.items[v] ? t.items[v] : t.other;
    for (uint16_t item : t.items) Set(find, item, item == chosen ? 1 : 0);
  }
  Set(find, kLinesPerInch, in.words[EmulationSettings::kLinesPerInch]);
  // The mirror takes the value read back from the number control, not the word, so both show what
  // the control accepted.
  if (BaseCtrl* number = find(kLinesPerInch)) Set(find, kLinesPerInchMirror, number->GetValue());
}

// The symbol set, paper size and paper type are not written here, so `out` must already hold them.
// A missing pair item reads as 0, but a missing lines-per-inch control leaves its word alone.
void SaveEmulationControls(EmulationSettings* out, const ControlFinder& find) {
  for (const Pair& p : kPairs) out->words[p.word] = IsSet(find, p.second) ? 1 : 0;
  for (const Triple& t : kTriples) {
    int16_t value = int16_t(t.other == t.items[0] ? 0 : 1);
    // If several items of a group are set, the highest value wins.
    for (int16_t v = 0; v < 3; ++v)
      if (IsSet(find, t.items[v])) value = v;
    out->words[t.word] = value;
  }
  if (BaseCtrl* number = find(kLinesPerInch))
    out->words[EmulationSettings::kLinesPerInch] = int16_t(number->GetValue());
}
