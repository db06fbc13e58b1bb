#pragma once
// The item tables behind the document sheet's choices that depend on each
// other (papers on the layout mode, media on the mode, bins, output papers),
// filled from the printer's capability object. Entries are found by their
// text id: a paper's name string, a media class, a bin's name string, a
// layout mode id.
#include <cstdint>

#include "propui/keyed_list.h"
#include "propui/paired_keyed_list.h"
#include "propui/sheet_settings.h"

class CapabilitiesDll;

class SheetLogic {
 public:
  enum Table : uint8_t {
    P1, P2, P3, P4, P5, A395, P6, P7, A, P8, P9, P10, P11, A399, P12, P13, A397, P14, P15,
    M1, M2, M3, M4, B1, B2, L1, L2, L3, S, O1, O2, O3, kTableCount
  };
  static constexpr uint16_t kCustomPaper = 1553;  // the custom size's name string

  // A row of the layout-mode table; flag 0 is offered always.
  struct LayoutRow {
    uint32_t flag;
    uint16_t mode, second_id, image_id;
  };
  static const LayoutRow kLayoutRows[7];
  static const uint16_t kSymbolSets[18];
  struct Option {
    uint16_t id, value;
  };
  static const Option kOptions2[9];

  SheetLogic();
  virtual ~SheetLogic() = default;
  SheetLogic(const SheetLogic&) = delete;
  SheetLogic& operator=(const SheetLogic&) = delete;

  // Stores the capability wrapper, then fills every table.
  virtual void AttachSheet(CapabilitiesDll* caps);
  // words: the emulation page's words, at least 16 (0 "SymbolSet", 14
  // "PaperSize", 15 "PaperType").
  virtual void SyncEmulation(const int16_t* words);
  virtual void SyncFromSettings(const SHEETSETTINGS* settings);
  virtual void CopySelection(Table from, Table to);
  virtual void SwapPairs(bool flag);
  // 0 equal sizes, 1 the second at least as large both ways, 2 otherwise.
  virtual int ComparePapers(bool flag, uint16_t custom_width, uint16_t custom_height) const;
  virtual void FillPairTable(uint16_t mode, bool flag);
  // System paper numbers, media codes and bin numbers of the selections.
  virtual uint16_t PaperForMode(uint16_t mode, bool flag) const;
  virtual uint16_t OutputPaperFor(bool flag, uint16_t print_mode) const;
  virtual uint16_t MediaForMode(uint16_t mode) const;
  virtual uint32_t BinFor(uint16_t mode) const;
  // The name string selected in P3 (what the emulation's "PaperSize" holds).
  virtual uint16_t CurrentP3() const;
  virtual uint16_t CurrentMedia() const;
  // The symbol-set string selected in S.
  virtual uint16_t CurrentSymbolSet() const;
  virtual uint16_t PrintModeFor(bool flag, bool second_flag) const;
  virtual KeyedList* OptionTable(uint16_t key);
  virtual KeyedList* TableFor(uint16_t item_id, bool flag);
  virtual uint16_t CurrentOutputPaper() const;
  virtual void FillPaperTables();
  virtual void FillMediaTables();
  virtual void FillBinTables();
  virtual void FillLayoutTables();
  virtual void FillSymbolSets();
  virtual void FillOptionTables();

  // The layout tables for a set of user-interface flags.
  void FillLayoutTablesFor(uint32_t ui_flags);
  KeyedList& table(Table t) { return *tables_[t]; }
  const KeyedList& table(Table t) const { return *tables_[t]; }

 private:
  uint16_t SelectedText(Table t) const;
  // Selects the entry of the text id; else the default paper's; else the
  // initial entry.
  void Select(Table t, uint16_t text_id, uint16_t default_paper);
  void FillWithout(Table t, uint32_t ui_flags, uint16_t skip1, uint16_t skip2);

  CapabilitiesDll* caps_ = nullptr;
  KeyedList plain_[kTableCount];
  PairedKeyedList pairs_[4];
  KeyedList* tables_[kTableCount] = {};
};
