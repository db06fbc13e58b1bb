#pragma once
// WinHelp: the help viewer is outside the system; this stand-in records
// each call in the runtime root ("run/help/calls") so that a test, or a
// person, can see which topic of which help file was asked for.
#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace ui {

constexpr UINT HELP_CONTEXT = 0x1, HELP_QUIT = 0x2, HELP_CONTEXTPOPUP = 0x8, HELP_CONTEXTMENU = 0xA,
               HELP_WM_HELP = 0xC;

// For HELP_CONTEXTMENU and HELP_WM_HELP, data points to pairs of 32-bit
// values (control id, topic) ended by a zero id; for the others it is the
// topic. FALSE for a call the viewer cannot take (no file, or a file name
// holding a line break or tab).
UI_API BOOL WinHelpW(HWND hwnd, LPCWSTR help_file, UINT command, UINT_PTR data);

struct HelpCall {
  uint32_t window = 0;  // the handle's value
  std::u16string file;
  UINT command = 0;
  uint64_t data = 0;                                // the topic, when the data is one
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // for the pair lists
  bool operator==(const HelpCall&) const = default;
};

// The calls recorded in this runtime root, oldest first.
UI_API std::vector<HelpCall> RecordedHelpCalls();

}  // namespace ui
