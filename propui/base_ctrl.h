#pragma once
// A control of a PROPUI dialog or page: a BaseWnd that belongs to an owner
// dialog, registers with it, subclasses its item through the owner's table
// and answers the owner's notification codes.
#include <cstdint>

#include "platform/ui/types.h"
#include "propui/base_wnd.h"

class BaseDlg;

// WinHelp commands of the context help.
enum : uint32_t { kHelpPopup = 8, kHelpContextMenu = 10, kHelpWmHelp = 12 };

class BaseCtrl : public BaseWnd {
 public:
  BaseCtrl() = default;
  // Leaves its owner's list, so a dialog outliving a control never reaches it.
  ~BaseCtrl() override;

  void Realize() override;
  void SetText(const char16_t* text) override { BaseWnd::SetText(text); }
  void Subclass() override;

  virtual void Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled);
  virtual ui::LRESULT WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  virtual int Notify(ui::HWND window, int code, ui::WPARAM wparam, ui::LPARAM lparam);
  virtual void ShowHint();
  virtual void ContextHelp(uint32_t command);
  virtual void HarvestNow() { Harvest(); }
  virtual void LoadText(uint16_t text_id);
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}
  virtual void OnCommand(int) {}
  virtual void OnTab(int) {}
  virtual void OnPaint() {}
  virtual void OnDrawItem(const ui::DRAWITEMSTRUCT*) {}
  virtual void OnHelpKey(uint32_t command) { ContextHelp(command); }
  virtual void SetValue(int) {}
  virtual int GetValue() const { return 0; }
  virtual void SetInitialValue(int) {}
  virtual int GetInitialValue() const { return 0; }
  virtual void Revert() {}

  BaseDlg* Owner() const { return owner_; }

 protected:
  // The item's procedure from before this library subclassed it, or 0.
  ui::LRESULT CallPrevious(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

 private:
  friend class BaseDlg;  // forgets itself in its controls when it goes first
  BaseDlg* owner_ = nullptr;
};
