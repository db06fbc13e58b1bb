#pragma once
// The library's process state behind Monitor: its start count, modules, the
// out-of-memory text and the shared drawing objects. One mutex guards it;
// no window procedure or modal loop runs while it is held.
#include <mutex>

#include "platform/ui/types.h"

namespace win {
class Module;
}

namespace mon {

struct Pictures {
  ui::COLORREF face = 0, shadow = 0, highlight = 0;  // the button colours last seen
  bool prepared = false;
  ui::HBITMAP logo_xp = nullptr;  // 719, in the button colours
  ui::HBITMAP logo = nullptr;     // 711, as drawn
  ui::HBITMAP picture = nullptr;  // 713, on the button face
  ui::HBITMAP keys = nullptr;     // 720, the three key colours of 719
  ui::HBRUSH face_brush = nullptr;
  ui::HFONT normal_font = nullptr;
};

struct State {
  std::mutex m;
  int starts = 0;
  win::Module* inst = nullptr;
  bool own_inst = false;  // loaded here, freed at the end
  win::Module* res = nullptr;
  char16_t out_of_memory[256] = {};
  Pictures pics;
};

State& S();

// Starts the library, as its load would, when nothing started it yet.
void EnsureStarted();

// Reads the button colours, loads and recolours the pictures (lock held).
void PrepareLocked(ui::HDC dc);
void DeletePicturesLocked();

// Draws one of the shared pictures centred in an owner-drawn item.
enum class Picture { LogoXp, Logo, Second };
void DrawPicture(const ui::DRAWITEMSTRUCT* item, Picture which);

}  // namespace mon
