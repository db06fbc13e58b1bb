#pragma once
// The sheet's buttons: Defaults of a page, the high-resolution choice, and
// the picture that opens the printer's program.
#include <cstdint>

#include "propui/buttons.h"

// A click reverts every control of the button's page.
class RevertButton : public PushButton {
 public:
  void OnCommand(int flag) override;
};

// Reverts the page, then lets the sheet bring the rest up to date.
class RevertUpdateButton : public RevertButton {
 public:
  void OnCommand(int flag) override;
};

// Opens the high-resolution choice; a changed choice is a change.
class HighResButton : public PushButton {
 public:
  void OnCommand(int flag) override;
};

// A click runs the monitor link with the settings' program number; drawn
// on the sheet's colour in a 3-D frame.
class LinkImageCtrl : public ImageCtrl {
 public:
  void OnCommand(int flag) override;
  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;
};
