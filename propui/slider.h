#pragma once
// A vertical slider drawn by the library: a grooved track with one tick per
// value, moved by the mouse and by key releases. Its owner reads the value
// when it saves; the slider reports no change of its own.
#include <cstdint>

#include "propui/buttons.h"

class SliderCtrl : public ImageCtrl {
 public:
  ~SliderCtrl() override;
  void Harvest() override {}
  ui::LRESULT WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  void OnDrawItem(const ui::DRAWITEMSTRUCT* item) override;
  void SetValue(int value) override { value_ = int16_t(value); }
  int GetValue() const override { return value_; }
  void SetInitialValue(int value) override { initial_ = int16_t(value); }
  int GetInitialValue() const override { return initial_; }
  void Revert() override;

  virtual void OnMouseMove(ui::LPARAM lparam);
  virtual void OnLButtonDown(ui::LPARAM lparam);
  virtual void OnLButtonUp(ui::LPARAM lparam);
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, int16_t minimum, int16_t maximum, uint16_t thumb_bitmap_id);
  using ImageCtrl::Setup;
  // Ignored outside the range; the thumb moves to the value's tick.
  void SetPos(int16_t value);

  // The track of a client area of w x h, and the y of a tick index; the
  // nearest tick of a y. One tick (minimum = maximum) sits at the top.
  static ui::RECT TrackOf(int w, int h);
  static int TickY(const ui::RECT& track, int index, int ticks);
  static int NearestTick(const ui::RECT& track, int y, int ticks);
  bool Dragging() const { return dragging_; }

 private:
  void Draw(int thumb_y);
  int ThumbYOfValue() const { return TickY(track_, value_ - min_, ticks_); }

  int16_t initial_ = 0, value_ = 0, min_ = 0, max_ = 0, ticks_ = 1;
  bool dragging_ = false;
  ui::RECT track_{}, thumb_{};
  ui::HBITMAP thumb_bitmap_ = nullptr;
};
