#pragma once
// An owner-drawn button that shows an icon or a bitmap of a resource module
// and can pass its clicks to a linked control.
#include <cstdint>

#include "platform/ui/types.h"

namespace sheet {

class ImageButton {
 public:
  enum class Kind { kIcon, kBitmap };

  // A transparent bitmap shows the button face where its background colour
  // (its top-left pixel) is.
  ImageButton(Kind kind, uint16_t resource, int linked_control = 0, bool transparent = false);
  ~ImageButton();
  ImageButton(const ImageButton&) = delete;
  ImageButton& operator=(const ImageButton&) = delete;

  // Takes the control of the dialog and loads its picture from the module.
  bool Attach(ui::HWND dialog, int control, ui::HINSTANCE module);
  int control() const { return control_; }
  int linked() const { return linked_; }

  // Raised frame, button-face fill unless plain, the picture centred, and
  // a focus frame when focused.
  void Draw(const ui::DRAWITEMSTRUCT& item, bool plain = false) const;
  // Passes a click on the button to the linked control as a button-down
  // and button-up; false without a linked control.
  bool PassClick() const;
  void Enable(bool enabled);

 private:
  Kind kind_;
  uint16_t resource_;
  int linked_;
  int control_ = 0;
  ui::HWND dialog_ = nullptr;
  ui::HICON icon_ = nullptr;
  ui::HBITMAP bitmap_ = nullptr;
  bool enabled_ = true;
  bool transparent_;
  mutable bool madeTransparent_ = false;
};

}  // namespace sheet
