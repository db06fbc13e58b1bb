#pragma once
// Value controls for numbers: an edit typed digit by digit within a range,
// an edit showing a length, a scroll bar with a step, and the spin pair that
// a ValueMirror keeps equal.
#include <cstdint>
#include <string>

#include "propui/base_ctrl.h"

class ValueMirror;

// A value and its initial value kept inside a range.
struct RangedValue {
  int16_t value = 0, initial = 0, min = 0, max = 0;
  int16_t Clamp(int64_t v) const { return v < min ? min : v > max ? max : int16_t(v); }
  void SetRange(int16_t minimum, int16_t maximum) {
    min = minimum, max = maximum;
    value = Clamp(value), initial = Clamp(initial);
  }
};

class NumberEdit : public BaseCtrl {
 public:
  void Realize() override;
  void Refresh() override;
  void Harvest() override;
  ui::LRESULT WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  void OnKillFocus() override { Harvest(); }
  void SetValue(int value) override { v_.value = v_.Clamp(value); }
  int GetValue() const override { return v_.value; }
  void SetInitialValue(int value) override { v_.initial = v_.Clamp(value); }
  int GetInitialValue() const override { return v_.initial; }
  void Revert() override;

  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, int16_t minimum, int16_t maximum);
  virtual int SetRange(int16_t minimum, int16_t maximum);
  virtual int IsCharAllowed(char16_t c);
  // A typed digit is refused, and the maximum shown, when the text it would
  // make is above the maximum.
  virtual int CheckDigit(char16_t c);
  using BaseCtrl::Setup;
  int16_t Minimum() const { return v_.min; }
  int16_t Maximum() const { return v_.max; }

 protected:
  // The edit's line (at most `max_chars`) and its selection.
  std::u16string Line(int max_chars) const;
  void Selection(int* start, int* end) const;
  void SetRawValue(int16_t value) { v_.value = value; }

 private:
  RangedValue v_;
};

class SpinNumberEdit : public NumberEdit {
 public:
  void Harvest() override { HarvestAndSync(1); }
  int Notify(ui::HWND window, int code, ui::WPARAM wparam, ui::LPARAM lparam) override;
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, int16_t minimum, int16_t maximum, ValueMirror* link);
  virtual int SetLink(ValueMirror* link);
  virtual void SetRangeAndLink(int16_t minimum, int16_t maximum, ValueMirror* link);
  // Harvests; with `sync`, a changed value moves the linked scroll bar.
  virtual void HarvestAndSync(int sync);
  // A number typed within the range is taken as it is typed, so what
  // shows the settings (the preview panel) follows the keys; the window's
  // text is left alone. Other text waits for the harvest.
  void TakeTyped();
  using NumberEdit::Setup;

 private:
  ValueMirror* link_ = nullptr;
};

// A length in 1/300 inch shown as inches or millimetres.
class MeasureEdit : public NumberEdit {
 public:
  static constexpr int kTextChars = 60;
  void Refresh() override;
  void Harvest() override;
  void ShowHint() override {}
  int IsCharAllowed(char16_t c) override;
  // The parsed length is stored as it is, unclamped.
  void SetValue(int value) override { SetRawValue(int16_t(value)); }
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, int16_t minimum, int16_t maximum, uint16_t units);
  virtual void SetMeasure(uint16_t length);
  virtual void ParseText();
  virtual void SetUnits(uint16_t units);
  uint16_t Length() const { return uint16_t(GetValue()); }
  uint16_t Units() const { return units_; }
  const char16_t* Text() const { return text_; }
  using NumberEdit::Setup;

 private:
  char16_t text_[kTextChars] = {};
  uint16_t units_ = 1;
};

class ScrollCtrl : public BaseCtrl {
 public:
  void Refresh() override;
  int Notify(ui::HWND window, int code, ui::WPARAM wparam, ui::LPARAM lparam) override;
  void SetValue(int value) override { v_.value = v_.Clamp(value); }
  int GetValue() const override { return v_.value; }
  void SetInitialValue(int value) override { v_.initial = v_.Clamp(value); }
  int GetInitialValue() const override { return v_.initial; }
  void Revert() override;

  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, int16_t minimum, int16_t maximum, int16_t step);
  // A vertical bar works as a spin control: its upper arrow adds the step.
  virtual void Scroll(ui::WPARAM wparam, ui::LPARAM lparam, int vertical);
  virtual int SetRange(int16_t minimum, int16_t maximum, int16_t step);
  using BaseCtrl::Setup;

 private:
  RangedValue v_;
  int16_t step_ = 0;
};

class SpinScroll : public ScrollCtrl {
 public:
  void Scroll(ui::WPARAM wparam, ui::LPARAM lparam, int vertical) override;
  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled, int16_t minimum, int16_t maximum, int16_t step, ValueMirror* link);
  virtual int SetLink(ValueMirror* link);
  virtual void SetRangeAndLink(int16_t minimum, int16_t maximum, int16_t step, ValueMirror* link);
  using ScrollCtrl::Setup;

 private:
  ValueMirror* link_ = nullptr;
};

// Keeps a spin pair equal: the arrows change the number in the edit, typing
// moves the scroll bar.
class ValueMirror {
 public:
  virtual ~ValueMirror() = default;
  virtual void SetEdit(SpinNumberEdit* edit) { edit_ = edit; }
  virtual void SetScroll(SpinScroll* scroll) { scroll_ = scroll; }
  virtual void EditChanged(SpinNumberEdit* edit);
  virtual void ScrollChanged(SpinScroll* scroll);
  // Before an arrow acts: the edit takes what was typed, quietly.
  virtual void ScrollStarting(SpinScroll* scroll);

 private:
  SpinNumberEdit* edit_ = nullptr;
  SpinScroll* scroll_ = nullptr;
};
