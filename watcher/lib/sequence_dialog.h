#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/types.h"
#include "watcher/lib/monitor_window.h"

struct PrinterContext;

// The modal dialogs of the maintenance sequences, one entry of the instance
// table each.
enum class SequenceKind : uint8_t {
  CleanStart,     // 164
  CleanStep2,     // 165
  CleanStep3,     // 166
  CleanEnd,       // 167
  AlignStart,     // 171
  AlignChoice,    // 172
  AlignChoiceZ,   // 174: with the third group
  AlignDone,      // 173
  Message,        // 180, caption and text from the caller
  StringMessage,  // 180, a message made of strings
  TestPage,       // 162
  BidiOn,         // 162
  BidiOff,        // 162
  CableTest,      // 162
  CablePassed,    // 179
  CableFailed,    // 179
  Count
};

// What a run of a dialog needs beyond its table entry.
struct SequenceRun {
  PrinterContext* context = nullptr;
  const char16_t* caption = nullptr;    // Message kinds
  const char16_t* text = nullptr;       // Message kinds: item 842
  std::vector<std::u16string> lines;    // cable results: the list's lines
  const char16_t* model = nullptr;      // cable results: whose help Help opens
};

// The answer of a dialog whose template is missing.
constexpr uint32_t kNoTemplate = 0xFFFF;

// Runs the dialog modally over `owner` and answers the command id that ended
// it, or kNoTemplate without showing anything.
uint32_t RunSequenceDialog(SequenceKind kind, ui::HWND owner, const SequenceRun& run);

// A table entry: template, icon, printer-resource bitmap (0 none), the items
// that get the dialog font, the commands that end the dialog, and the
// caption, text (item 841) and first-button strings (0 none).
struct SequenceEntry {
  uint16_t templ;
  uint16_t icon;
  uint16_t bitmap;
  std::vector<int> font_items;
  std::vector<int> end_commands;
  uint32_t caption, text, button;
  uint16_t help_link;  // Help (53) opens this link; 0 none
};
const SequenceEntry& SequenceTableEntry(SequenceKind kind);

// One sequence dialog: created on its first message and kept for the
// program's life, as its table entry says.
class SequenceDialog : public MonitorDialog {
 public:
  explicit SequenceDialog(const SequenceEntry& entry) : entry_(entry) {}
  ~SequenceDialog() override;

  ui::LRESULT OnInitDialog(ui::HWND dialog, ui::LPARAM param) override;
  ui::LRESULT OnCommand(ui::HWND dialog, int id, ui::HWND control, ui::UINT notification) override;
  ui::LRESULT OnSysCommand(ui::HWND dialog, ui::UINT command, ui::LPARAM at) override;
  ui::LRESULT OnCtlColor(ui::HWND dialog, ui::HDC dc, ui::HWND control, ui::UINT message) override;
  ui::LRESULT OnDrawItem(ui::HWND dialog, const ui::DRAWITEMSTRUCT* item) override;

  virtual void DrawIconInItem(ui::HWND dialog, int item);
  // Clears the context's sequence-dialog handle, then ends the dialog.
  virtual void EndDialogWith(ui::HWND dialog, uint32_t result);

 private:
  // The alignment choice: a radio command sets an offset; OK ends only once
  // every shown group has one.
  bool AlignmentCommand(ui::HWND dialog, int id);
  bool Chosen(bool with_z) const;

  const SequenceEntry& entry_;
  const SequenceRun* run_ = nullptr;
  ui::HFONT font_ = nullptr;
  ui::HICON icon_ = nullptr;
  ui::HBITMAP bitmap_ = nullptr;
};
