#pragma once
// Modal setting dialogs: a BaseDlg run on a template of the monitor
// services, with Cancel, OK and Help, that the registered "TerminateDlg"
// message closes; and the choice between two options.
#include <cstdint>

#include "propui/base_dlg.h"
#include "propui/buttons.h"
#include "propui/child_controls.h"
#include "monitor/vp_cap_records.h"
#include "propui/numeric_edits.h"

class TerminableDlg : public BaseDlg {
 public:
  TerminableDlg(ui::HWND owner, ui::HINSTANCE instance, SHEETSETTINGS* settings, CapabilitiesDll* caps,
                MonitorLink* link);
  ~TerminableDlg() override;

  ui::INT_PTR DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  // Runs the dialog modally on its template: 1.
  ui::INT_PTR Run() override;
  // The instance, the monitor link and the capabilities are there.
  virtual int IsReady() const;
  ui::UINT TerminateMessage() const { return terminate_; }

 protected:
  void SetTemplateId(uint16_t id) { template_id_ = id; }
  void SetDialogProc(ui::DLGPROC proc) { proc_ = proc; }
  // The standard buttons; `help_item` is the Help button's item id.
  void SetupButtons(uint16_t help_item);
  // Binds every control to the dialog's items, through the dialog's own
  // class procedure.
  void BindItems(ui::HWND window);
  // OK: every control harvests.
  void HarvestAll() { Broadcast(nullptr, kNotifyApply, 0, 0); }

  CloseButton cancel_, ok_;
  HelpButton help_;

 private:
  void SetDialogFont(ui::HWND window);
  void CentreOverOwner(ui::HWND window);

  uint16_t template_id_ = 0;
  ui::UINT terminate_ = 0;
  ui::DLGPROC proc_ = &BaseDlg::ClassDlgProc;
  ui::HFONT font_ = nullptr;
};

// The custom paper size: width and height in inches or millimetres, kept
// within the printer's range.
class CustomSizeDlg : public TerminableDlg {
 public:
  static constexpr uint16_t kTemplate = 152;
  // The errors the range selects.
  static constexpr uint32_t kWideRangeError = 0x10340078, kNarrowMinimumError = 0x10340065,
                            kOutOfRangeError = 0x10340060;
  CustomSizeDlg(ui::HWND owner, ui::HINSTANCE instance, SHEETSETTINGS* settings, CapabilitiesDll* caps,
                MonitorLink* link);
  ui::INT_PTR DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  int CreateControls() override;
  int LoadControls() override;
  virtual void Load();
  // Stores the size when it is in range: 1; else shows the range's error: 0.
  virtual int Save();
  uint32_t RangeError() const { return RangeErrorOf(range_); }
  static uint32_t RangeErrorOf(const PAPERRANGE& range);

 private:
  uint16_t SelectedUnits() const { return inch_.GetValue() == 1 ? 1 : 0; }
  PAPERRANGE range_{};
  FrameLabel frame_;
  RadioGroup units_;
  RadioButton inch_, millimetre_;
  LabelCtrl width_label_, height_label_;
  MeasureEdit width_, height_;
};

// The tiles of a poster grid: which of its sheets print. Keeps the page's
// aspect in the tiles' shape.
class TileGridDlg : public TerminableDlg, public ValueTarget {
 public:
  static constexpr uint16_t kTemplate = 4100;
  static constexpr int kTiles = 25;
  TileGridDlg(ui::HWND owner, ui::HINSTANCE instance, SHEETSETTINGS* settings, CapabilitiesDll* caps,
              MonitorLink* link, uint32_t columns, uint32_t rows, uint16_t aspect_width, uint16_t aspect_height);
  ui::INT_PTR DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  int CreateControls() override;
  void OnInitDialogObject() override { LayoutTiles(GetDlgHwnd()); }
  void OnChanged() override { ShowCount(); }
  // Places, shows and hides the tiles for the grid; runs before the
  // dialog's window is registered.
  virtual void LayoutTiles(ui::HWND dialog);
  void SetAll(uint32_t value) override;
  virtual void ShowCount();
  virtual void LoadMask();
  virtual void SaveMask();
  uint32_t Used() const { return columns_ * rows_; }

 private:
  uint32_t columns_, rows_;
  uint16_t aspect_w_, aspect_h_;
  uint32_t mask_ = 0;
  ImageCtrl picture_;
  ValueButton all_, none_;
  GridTile tiles_[kTiles];
};

// The choice between the two options of the high-resolution setting.
class ChoiceDlg : public TerminableDlg {
 public:
  static constexpr uint16_t kTemplate = 6050;
  ChoiceDlg(ui::HWND owner, ui::HINSTANCE instance, SHEETSETTINGS* settings, CapabilitiesDll* caps,
            MonitorLink* link);
  ui::INT_PTR DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  int CreateControls() override;
  int LoadControls() override;
  virtual void Load();
  virtual void Save();

 private:
  CaptionLink first_link_, second_link_;
  TextButton first_caption_, second_caption_;
  RadioGroup group_;
  RadioWithBuddy first_, second_;
};
