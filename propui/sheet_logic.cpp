/*
 * Keeps the lists behind the sheet's dependent choices and turns selections into settings and
 * back. AttachSheet fills the lists from the capability object; the Sync methods then select
 * entries by text id, so filling must come first. The getters go the other way: they pick the list
 * that belongs to a layout mode or print-mode code, take its selected text id and, where needed,
 * convert it to a system number. Tables share state through their selections, which SwapPairs and
 * SyncFromSettings carry from one paper pair to another.
 */
#include "propui/sheet_logic.h"

#include <vector>

#include "propui/capabilities_dll.h"

// The rows stand in the order in which they are offered. Mode 394 has no row; FillLayoutTablesFor
// enters it by hand when it is the sole choice.
const SheetLogic::LayoutRow SheetLogic::kLayoutRows[7] = {
    {16, 399, 956, 697}, {256, 397, 387, 693}, {64, 398, 388, 694}, {128, 395, 385, 691},
    {0, 374, 3848, 683}, {32, 392, 382, 681},  {0, 396, 386, 692},
};
// The order here is the order of the entries in S, which is why 2511 can stand before the lower
// ids.
const uint16_t SheetLogic::kSymbolSets[18] = {2511, 2497, 2498, 2499, 2500, 2501, 2502, 2503, 2504,
                                              2505, 2506, 2507, 2508, 2509, 2510, 2512, 2513, 2514};
// Shared by O2 and O3; O3 gets one more entry after these.
const SheetLogic::Option SheetLogic::kOptions2[9] = {{961, 4657}, {996, 0}, {994, 0}, {999, 0}, {992, 0},
                                                     {993, 0},    {971, 0}, {995, 0}, {990, 0}};

namespace {
// Paper tables in filling order, with their paper class and whether their
// entries carry a value.
struct PaperTable {
  SheetLogic::Table table;
  uint16_t paper_class;
  // When set, an entry's value is its name id less kPaperValueBase; otherwise it is 0.
  bool valued;
};
// In the pairs P8 and P9, P10 and P11, P12 and P13, P4 and P5, P6 and P7 the second class is the
// first with 0x8000 added. P14 and P15 use one class but keep separate selections.
constexpr PaperTable kPaperTables[] = {
    {SheetLogic::P1, 0x300, true},    {SheetLogic::P2, 4, true},        {SheetLogic::P8, 2, false},
    {SheetLogic::P9, 0x8002, false},  {SheetLogic::P10, 1, false},      {SheetLogic::P11, 0x8001, false},
    {SheetLogic::P12, 32, false},     {SheetLogic::P13, 0x8020, false}, {SheetLogic::P4, 16, false},
    {SheetLogic::P5, 0x8010, false},  {SheetLogic::P6, 8, false},       {SheetLogic::P7, 0x8008, false},
    {SheetLogic::P14, 1024, true},    {SheetLogic::P15, 1024, true},    {SheetLogic::P3, 64, true},
};
// Stored values are offsets from these bases: the custom paper 1553 gives 17, and media class 518
// gives 6.
constexpr uint16_t kPaperValueBase = 1536;
constexpr uint16_t kMediaValueBase = 512;
constexpr uint16_t kBinValueBase = 560;
constexpr uint32_t kUiFlagOnlyPlain = 8;
constexpr uint32_t kBinNotInB2 = 0x2000000;

// A paper name string's system paper number, and back.
uint16_t PaperNumber(uint16_t name) { return CapabilitiesDll::ConvertPaper(8, name); }
// Goes through conversion 6 and then 7. FillPaperTables also names its entries with 7, so the
// result can be looked up in the paper tables.
uint16_t PaperName(uint16_t system_paper) {
  return CapabilitiesDll::ConvertPaper(7, CapabilitiesDll::ConvertPaper(6, system_paper));
}

struct ItemTable {
  uint16_t item;
  SheetLogic::Table table, with_flag;
};
// Several items may share one table, as 9054 and 9562 share P2, so a selection made through one
// holds for the other. The two columns differ for 9523 and 9524 alone.
constexpr ItemTable kItemTables[] = {
    {9052, SheetLogic::P1, SheetLogic::P1},     {9054, SheetLogic::P2, SheetLogic::P2},
    {9562, SheetLogic::P2, SheetLogic::P2},     {9381, SheetLogic::P3, SheetLogic::P3},
    {9506, SheetLogic::P4, SheetLogic::P4},     {9507, SheetLogic::P5, SheetLogic::P5},
    {9055, SheetLogic::A395, SheetLogic::A395}, {9489, SheetLogic::P6, SheetLogic::P6},
    {9490, SheetLogic::P7, SheetLogic::P7},     {9056, SheetLogic::A, SheetLogic::A},
    {9523, SheetLogic::P8, SheetLogic::P10},    {9524, SheetLogic::P9, SheetLogic::P11},
    {9057, SheetLogic::A399, SheetLogic::A399}, {9542, SheetLogic::P12, SheetLogic::P12},
    {9543, SheetLogic::P13, SheetLogic::P13},   {9058, SheetLogic::A397, SheetLogic::A397},
    {9449, SheetLogic::P14, SheetLogic::P14},   {9466, SheetLogic::P15, SheetLogic::P15},
    {9053, SheetLogic::M1, SheetLogic::M1},     {9059, SheetLogic::M2, SheetLogic::M2},
    {9563, SheetLogic::M2, SheetLogic::M2},     {9060, SheetLogic::M3, SheetLogic::M3},
    {9382, SheetLogic::M4, SheetLogic::M4},     {9051, SheetLogic::B1, SheetLogic::B1},
    {9061, SheetLogic::B2, SheetLogic::B2},     {9403, SheetLogic::L1, SheetLogic::L1},
    {9404, SheetLogic::L2, SheetLogic::L2},     {9405, SheetLogic::L3, SheetLogic::L3},
    {9245, SheetLogic::S, SheetLogic::S},
};
}  // namespace

// Every slot gets a list before the four pair tables are put in place, so table() has no null to
// return. The slots point into this very object, which is why it must not be copied.
SheetLogic::SheetLogic() {
  for (int t = 0; t < kTableCount; ++t) tables_[t] = &plain_[t];
  tables_[A395] = &pairs_[0];
  tables_[A] = &pairs_[1];
  tables_[A399] = &pairs_[2];
  tables_[A397] = &pairs_[3];
}

// Without a capability object the paper, media, bin and layout tables stay unfilled, while the
// symbol sets and options are filled from constants.
void SheetLogic::AttachSheet(CapabilitiesDll* caps) {
  caps_ = caps;
  FillPaperTables();
  FillMediaTables();
  FillBinTables();
  FillLayoutTables();
  FillSymbolSets();
  FillOptionTables();
}

// The text starts at 0 and stays so when the list has nothing to give, so 0 means no selection.
uint16_t SheetLogic::SelectedText(Table t) const {
  uint16_t text = 0;
  table(t).GetItemAt(&text, nullptr, table(t).GetSel());
  return text;
}

void SheetLogic::Select(Table t, uint16_t text_id, uint16_t default_paper) {
  KeyedList& list = table(t);
  uint16_t index = 0;
  // Whichever search succeeds leaves its position in index; the second runs only if the first
  // failed.
  if (list.FindByTextId(text_id, nullptr, &index) || list.FindByTextId(default_paper, nullptr, &index))
    list.SetSel(index);
  else
    list.RestoreInitial();
}

void SheetLogic::SyncEmulation(const int16_t* words) {
  if (!words) return;
  Select(S, uint16_t(words[0]), 0);
  Select(P3, uint16_t(words[14]), 0);
  // The word holds a media code, but M4 is keyed by media class. CurrentMedia turns the class into
  // a code again.
  Select(M4, CapabilitiesDll::MediaClass(uint16_t(words[15])), 0);
}

void SheetLogic::SyncFromSettings(const SHEETSETTINGS* settings) {
  if (!settings) return;
  // Keys are the text ids the tables carry; matching by value could not
  // work, as most paper tables store 0 and the others store offsets.
  const uint16_t p = PaperName(uint16_t(settings->PaperSize));
  const uint16_t m = CapabilitiesDll::MediaClass(settings->MediaCode);
  const uint16_t m2 = settings->MediaCode == 3072 ? 529 : m;
  // Conversion 9 gives the key under which B1 and B2 list a bin; BinFor goes back with 8.
  const auto b = uint16_t(CapabilitiesDll::ConvertBin(9, uint32_t(settings->PaperSource)));
  const uint16_t mode =
      CapabilitiesDll::ModeFromCode(settings->PrintModeCode, settings->Flag9441 != 0, settings->Duplex != 1);
  const uint16_t o = PaperName(settings->OutputPaperSize);
  // The output paper belongs to the mode that was saved. With mode 395, P5 takes it and P7 takes
  // the input paper; with 398 it is the reverse.
  const uint16_t o398 = mode == 398 ? o : p;
  const uint16_t o395 = mode == 395 ? o : p;
  const uint16_t fallback = CapabilitiesDll::DefaultPaperCode();

  // P3, M4 and S are absent because SyncEmulation selects them from the emulation page's words.
  const struct {
    Table table;
    uint16_t key;
  } order[] = {{P1, p},    {P2, p},    {P6, p},  {P7, o398}, {A, p},  {P4, p},   {P5, o395},
               {A395, p},  {P8, p},    {P9, o},  {P8, p},    {P9, o}, {P10, p},  {P11, o},
               {A399, p},  {P12, p},   {P13, p}, {A397, p},  {M1, m}, {M2, m2},  {M3, m},
               {B2, b},    {B1, b},    {L1, mode}, {L2, mode}, {L3, mode}, {P14, p}, {P15, p}};
  for (const auto& step : order) Select(step.table, step.key, fallback);

  // This copies a position, not a text id, so it relies on P10 and P11 listing the same papers in
  // the same order. The same holds for P12 and P13 below.
  table(P10).SetSel(table(P11).GetSel());
  // Unless the code is 2, P8 and P9 now take over the selections of P10 and P11. With code 2 they
  // keep the input and output papers selected above.
  if (settings->PrintModeCode != 2) SwapPairs(false);
  table(P13).SetSel(table(P12).GetSel());
  // This moves the entry that RestoreInitial returns to, for lists that have the default paper.
  for (Table t : {P12, P13, P8, P9}) {
    uint16_t index = 0;
    if (table(t).FindByTextId(fallback, nullptr, &index)) table(t).SetInitial(index);
  }
}

// Matching by text id allows the two lists to differ in order and length. If the target lacks the
// entry, its own selection stays.
void SheetLogic::CopySelection(Table from, Table to) {
  uint16_t index = 0;
  if (table(to).FindByTextId(SelectedText(from), nullptr, &index)) table(to).SetSel(index);
}

// With the flag P8 is carried to P10, and P11 is then set to the same position. Without it both
// tables of the pair are carried back.
void SheetLogic::SwapPairs(bool flag) {
  if (flag) {
    CopySelection(P8, P10);
    table(P11).SetSel(table(P10).GetSel());
  } else {
    CopySelection(P10, P8);
    CopySelection(P11, P9);
  }
}

// Sizes are compared side by side, not by area: 100 by 200 against 200 by 150 gives 2, because the
// height shrinks. Without a capability object all sizes are 0 and the answer is 0.
int SheetLogic::ComparePapers(bool flag, uint16_t custom_width, uint16_t custom_height) const {
  const uint16_t first = SelectedText(flag ? P10 : P8), second = SelectedText(flag ? P11 : P9);
  uint16_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  if (caps_) {
    caps_->PaperSizeInDots(first, &w1, &h1, custom_width, custom_height);
    caps_->PaperSizeInDots(second, &w2, &h2, custom_width, custom_height);
  }
  if (w1 == w2 && h1 == h2) return 0;
  return w2 >= w1 && h2 >= h1 ? 1 : 2;
}

void SheetLogic::FillPairTable(uint16_t mode, bool flag) {
  // Modes other than 399, 397 and 395 use A with the papers of P6 and P7.
  Table a = A, first = P6, second = P7;
  if (mode == 399) a = A399, first = flag ? P10 : P8, second = flag ? P11 : P9;
  else if (mode == 397) a = A397, first = P12, second = P13;
  else if (mode == 395) a = A395, first = P4, second = P5;
  KeyedList& pair = table(a);
  // Space is taken once; later calls overwrite the two entries in place.
  if (pair.GetCount() < 2 && !pair.Alloc(2)) return;
  uint16_t text = 0, value = 0;
  table(first).GetItemAt(&text, &value, table(first).GetSel());
  pair.SetAt(text, value, 0);
  // Cleared so that the first paper cannot show up as the second when that list gives nothing.
  text = value = 0;
  table(second).GetItemAt(&text, &value, table(second).GetSel());
  pair.SetAt(text, value, 1);
}

// Modes without a case, 394 and 0 among them, use P1.
uint16_t SheetLogic::PaperForMode(uint16_t mode, bool flag) const {
  Table t = P1;
  switch (mode) {
    case 399: t = flag ? P10 : P8; break;
    case 397: t = P12; break;
    case 398: t = P6; break;
    case 395: t = P4; break;
    case 374: t = P15; break;
    case 392: t = P2; break;
    case 396: t = P14; break;
    default: break;
  }
  return PaperNumber(SelectedText(t));
}

// Chooses by print-mode code, not by mode id. P13, P7 and P5 are the partners of P12, P6 and P4 in
// PaperForMode.
uint16_t SheetLogic::OutputPaperFor(bool flag, uint16_t print_mode) const {
  switch (print_mode) {
    case 32: return PaperNumber(SelectedText(P13));
    case 8: return PaperNumber(SelectedText(P7));
    case 16: return PaperNumber(SelectedText(P5));
    default: return PaperNumber(SelectedText(flag ? P11 : P9));
  }
}

// The selection is a media class, and FindMedia supplies the code for it.
uint16_t SheetLogic::MediaForMode(uint16_t mode) const {
  const Table t = mode == 397 || mode == 374 ? M3 : mode == 392 ? M2 : M1;
  return caps_ ? caps_->FindMedia(SelectedText(t)) : 0;
}

// Mode 392 has its own bin list, which leaves out the bin masked by kBinNotInB2.
uint32_t SheetLogic::BinFor(uint16_t mode) const {
  return CapabilitiesDll::ConvertBin(8, SelectedText(mode == 392 ? B2 : B1));
}

uint16_t SheetLogic::CurrentP3() const { return SelectedText(P3); }
uint16_t SheetLogic::CurrentMedia() const { return caps_ ? caps_->FindMedia(SelectedText(M4)) : 0; }
uint16_t SheetLogic::CurrentSymbolSet() const { return SelectedText(S); }
uint16_t SheetLogic::CurrentOutputPaper() const { return PaperNumber(SelectedText(P13)); }

// Without the flag the mode is 394 whatever is selected. With it, media class 518 reads L2, the
// list without mode 396.
uint16_t SheetLogic::PrintModeFor(bool flag, bool second_flag) const {
  uint16_t mode = 394;
  if (flag) mode = SelectedText(SelectedText(M1) == 518 ? L2 : L1);
  return CapabilitiesDll::CodeFromMode(mode, second_flag);
}

// The list stays owned by this object, and an unknown key gives null.
KeyedList* SheetLogic::OptionTable(uint16_t key) {
  switch (key) {
    case 3729: return &table(O1);
    case 3730: return &table(O2);
    case 3731: return &table(O3);
    default: return nullptr;
  }
}

KeyedList* SheetLogic::TableFor(uint16_t item_id, bool flag) {
  for (const ItemTable& r : kItemTables)
    if (r.item == item_id) return &table(flag ? r.with_flag : r.table);
  return nullptr;
}

void SheetLogic::FillPaperTables() {
  if (!caps_) return;
  for (const PaperTable& pt : kPaperTables) {
    PAPERLIST list{};
    list.paperClass = pt.paper_class;
    if (caps_->GetPaperList(&list) != 0 || list.count == 0) continue;
    // A longer list is cut: of 40 papers the first 32 are taken.
    const uint16_t count = list.count < 32 ? list.count : 32;
    if (!table(pt.table).Alloc(count)) continue;
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t name = CapabilitiesDll::ConvertPaper(7, uint16_t(list.ids[i]));
      table(pt.table).SetAt(name, pt.valued ? uint16_t(name - kPaperValueBase) : 0, i);
    }
  }
}

// M1 and M4 list all media. M2 and M3 list subsets, M2 chosen by the class and M3 by a flag in the
// code.
void SheetLogic::FillMediaTables() {
  if (!caps_) return;
  const uint16_t n = caps_->MediaCount();
  if (n == 0) return;
  std::vector<uint16_t> classes(n), codes(n);
  for (uint16_t i = 0; i < n; ++i)
    codes[i] = caps_->MediaCodeAt(i), classes[i] = CapabilitiesDll::MediaClass(codes[i]);
  for (Table t : {M1, M4}) {
    if (!table(t).Alloc(n)) continue;
    for (uint16_t i = 0; i < n; ++i) table(t).SetAt(classes[i], uint16_t(classes[i] - kMediaValueBase), i);
  }
  uint16_t n2 = 0, n3 = 0;
  // The subsets are counted first because Alloc needs the size. The filling loops must use the
  // same tests, or k would not match the count.
  for (uint16_t i = 0; i < n; ++i) n2 += CapabilitiesDll::IsMediaClass512(classes[i]), n3 += CapabilitiesDll::HasFlag0400(codes[i]);
  if (n2 && table(M2).Alloc(n2))
    for (uint16_t i = 0, k = 0; i < n; ++i)
      if (CapabilitiesDll::IsMediaClass512(classes[i])) table(M2).SetAt(528, 16, k++);
  if (n3 && table(M3).Alloc(n3))
    for (uint16_t i = 0, k = 0; i < n; ++i)
      if (CapabilitiesDll::HasFlag0400(codes[i]))
        table(M3).SetAt(classes[i], uint16_t(classes[i] - kMediaValueBase), k++);
}

void SheetLogic::FillBinTables() {
  if (!caps_) return;
  PAPERINFO info{};
  if (caps_->GetPaperInfo(&info) != 0) return;
  for (Table t : {B1, B2}) {
    const uint32_t bins = t == B2 ? info.value2 & ~kBinNotInB2 : info.value2;
    uint16_t count = 0;
    // Each set bit of the mask is one bin.
    for (int bit = 31; bit >= 0; --bit) count += (bins >> bit) & 1;
    if (count == 0 || !table(t).Alloc(count)) continue;
    uint16_t k = 0;
    // Bins are listed from the highest bit down: a mask of 5 gives bit 2 first, then bit 0.
    for (int bit = 31; bit >= 0; --bit) {
      if (!((bins >> bit) & 1)) continue;
      const auto name = uint16_t(CapabilitiesDll::ConvertBin(7, 1u << bit));
      table(t).SetAt(name, uint16_t(name - kBinValueBase), k++);
    }
  }
}

void SheetLogic::FillLayoutTables() {
  uint32_t flags = 0;
  if (caps_ && caps_->GetUIFlags(&flags) == 0) FillLayoutTablesFor(flags);
}

// A skip value of 0 leaves nothing out, since no row has mode 0. Both loops must keep the same
// condition, or the entries would not fit the allocated count.
void SheetLogic::FillWithout(Table t, uint32_t ui_flags, uint16_t skip1, uint16_t skip2) {
  uint16_t count = 0;
  for (const LayoutRow& r : kLayoutRows)
    count += (r.flag == 0 || (ui_flags & r.flag)) && r.mode != skip1 && r.mode != skip2;
  if (count == 0 || !table(t).Alloc(count)) return;
  uint16_t k = 0;
  for (const LayoutRow& r : kLayoutRows)
    if ((r.flag == 0 || (ui_flags & r.flag)) && r.mode != skip1 && r.mode != skip2)
      table(t).SetAt(r.mode, r.second_id, k++);
}

void SheetLogic::FillLayoutTablesFor(uint32_t ui_flags) {
  // L1 gets the single mode 394 here, and L2 and L3 are not touched.
  if (ui_flags & kUiFlagOnlyPlain) {
    if (table(L1).Alloc(1)) table(L1).SetAt(394, 384, 0);
    return;
  }
  uint16_t offered = 0;
  for (const LayoutRow& r : kLayoutRows) offered += r.flag == 0 || (ui_flags & r.flag);
  if (offered < 2) return;
  // With flags 16, L1 holds 399, 374 and 396, L2 holds 399 and 374, and L3 holds 399 alone.
  FillWithout(L1, ui_flags, 0, 0);
  FillWithout(L2, ui_flags, 396, 0);
  FillWithout(L3, ui_flags, 396, 374);
}

void SheetLogic::FillSymbolSets() {
  if (!table(S).Alloc(18)) return;
  // The value is unused as 0: the text id itself is what CurrentSymbolSet returns for saving.
  for (uint16_t i = 0; i < 18; ++i) table(S).SetAt(kSymbolSets[i], 0, i);
}

void SheetLogic::FillOptionTables() {
  if (table(O1).Alloc(3)) {
    table(O1).SetAt(961, 4657, 0);
    table(O1).SetAt(997, 282, 1);
    table(O1).SetAt(967, 4663, 2);
  }
  for (Table t : {O2, O3}) {
    // O3 needs ten places, nine for the shared options and one for 974 at the end.
    if (!table(t).Alloc(t == O3 ? 10 : 9)) continue;
    for (uint16_t i = 0; i < 9; ++i) table(t).SetAt(kOptions2[i].id, kOptions2[i].value, i);
    if (t == O3) table(t).SetAt(974, 0, 9);
  }
}
