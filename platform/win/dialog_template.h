#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// A dialog template as resource modules hold it (resource type 5), in the
// system's own little-endian layout:
//   "BDLG", u32 total size, u16 version 1, u16 control count,
//   u32 style, u32 extended style, i16 x, y, cx, cy (dialog units),
//   u16 font size in points (0 = no font of its own), u16 font weight,
//   u8 italic, u8 0, then caption, class name and font face as strings,
//   then per control: u32 style, u32 extended style, i32 id,
//   i16 x, y, cx, cy, class name, text.
// A string is a u16 count of UTF-16 units followed by the units. The total
// size lets a template be handed around by pointer alone, as the dialog
// calls expect.
struct DialogTemplate {
  struct Control {
    uint32_t style = 0, exstyle = 0;
    int32_t id = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string class_name, text;
  };
  uint32_t style = 0, exstyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t font_size = 0, font_weight = 0;
  bool italic = false;
  std::u16string caption, class_name, font_face;
  std::vector<Control> controls;

  static constexpr char kMagic[4] = {'B', 'D', 'L', 'G'};
  static constexpr uint16_t kVersion = 1;
  static constexpr size_t kMaxControls = 1024;
};

WIN_API std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& t);
// BadFormat for bytes that are no complete template; the total size in the
// header must not exceed the bytes given.
WIN_API Status DecodeDialogTemplate(std::span<const uint8_t> bytes, DialogTemplate* out);
// The total size a template's header claims; 0 for no template header.
WIN_API uint32_t DialogTemplateSize(const void* header);

// A menu template (resource type 4): "BMNU", u32 total size, u16 version 1,
// then the items of the top level. An item is u16 flags, u32 command id,
// string text; flag 0x10 opens a popup whose items follow it; flag 0x80
// ends the current level.
struct MenuTemplate {
  struct Item {
    uint16_t flags = 0;  // the platform's MF_ values: grayed, checked, separator, popup
    uint32_t id = 0;
    std::u16string text;
    std::vector<Item> items;  // a popup's items
  };
  std::vector<Item> items;

  static constexpr char kMagic[4] = {'B', 'M', 'N', 'U'};
  static constexpr uint16_t kVersion = 1;
  static constexpr uint16_t kPopup = 0x10, kEnd = 0x80;
};

WIN_API std::vector<uint8_t> EncodeMenuTemplate(const MenuTemplate& t);
WIN_API Status DecodeMenuTemplate(std::span<const uint8_t> bytes, MenuTemplate* out);

}  // namespace win
