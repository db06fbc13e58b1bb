#pragma once
// The root of PROPUI's control classes. A BaseWnd never makes a window: it
// stands for one item of a page or dialog template (by control id), finds
// the item's window once its page exists, subclasses it, pushes its state
// (visibility, enabled state, text, value) into it and reads the user's
// changes back.
#include <cstdint>

#include "platform/ui/types.h"

// What a dialog hands its controls when one of its pages or dialogs has been
// made: the page id, the window holding the items, and the procedure the
// library puts on each item.
struct PageBinding {
  uint16_t page_id = 0;
  ui::HWND dialog = nullptr;
  ui::WNDPROC proc = nullptr;
};

class BaseWnd {
 public:
  // Accepts a binding of any page.
  static constexpr uint16_t kAnyPage = 0xFFFF;

  BaseWnd() { Init(0, 0, 0, 0, 1, 1); }
  BaseWnd(const BaseWnd&) = delete;
  BaseWnd& operator=(const BaseWnd&) = delete;
  // Leaves the window alone.
  virtual ~BaseWnd() { hwnd_ = dialog_ = nullptr; }

  virtual void Init(uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id, int visible,
                    int enabled);
  // Takes the binding when it is this control's page and its window holds
  // the item; realizes at once when auto-realizing.
  virtual void Attach(const PageBinding& binding);
  // Finds the item, subclasses it once, reads its client rectangle and
  // pushes the enabled state and the value.
  virtual void Realize();
  // Harvests and forgets the window; the binding and the recorded previous
  // procedure stay, so a later Realize finds the item again.
  virtual void Unrealize();
  virtual void Refresh();
  virtual void Harvest() {}
  virtual int IsOwnerDrawn() const { return 0; }
  // The item in `dialog` (or the stored dialog when it is still a window);
  // stored when `store` is set.
  virtual ui::HWND LocateWindow(ui::HWND dialog, int store);
  virtual int IsVisible() const { return visible_; }
  virtual int HasFocus() const { return focus_; }
  virtual int IsChanged() const { return changed_; }
  virtual int IsEnabled() const { return enabled_; }
  virtual int IsAutoRealize() const { return auto_realize_; }
  virtual int IsAttached() const { return attached_; }
  virtual void SetAutoRealize(int flag) { auto_realize_ = flag ? 1 : 0; }
  virtual void SetAttached(int flag) { attached_ = flag ? 1 : 0; }
  virtual void SetVisible(int flag);
  virtual void SetFocusFlag(int flag) { focus_ = flag ? 1 : 0; }
  virtual void SetChanged(int flag) { changed_ = flag ? 1 : 0; }
  virtual int Enable(int flag);
  virtual void SetText(const char16_t* text);
  virtual char16_t* GetText(char16_t* buffer, int max_chars);
  virtual void SetTextId(uint16_t id) { text_id_ = id; }
  virtual uint16_t GetTextId() const { return text_id_; }
  virtual void Show(int command);
  virtual ui::HWND GetHwnd() const { return hwnd_; }
  virtual int IsHwnd(ui::HWND window) const { return window == hwnd_; }
  virtual int16_t GetCtrlId() const { return ctrl_id_; }
  virtual int IsCtrlId(int id) const { return id == ctrl_id_; }
  virtual ui::HWND GetDlgHwnd() const { return dialog_; }
  virtual int IsDlgHwnd(ui::HWND window) const { return window == dialog_; }
  // Nothing here; controls put their window procedure on the item.
  virtual void Subclass() {}
  virtual uint16_t GetItemId() const { return item_id_; }
  virtual int IsItemId(int id) const { return id == int16_t(item_id_); }

  // Whether the current layout mode or option has this control at all.
  int IsAvailable() const { return available_; }
  void SetAvailable(int flag) { available_ = flag ? 1 : 0; }
  uint16_t GetPageId() const { return page_id_; }
  const ui::RECT& ClientRect() const { return client_; }
  const PageBinding& Binding() const { return binding_; }

 protected:
  ui::WNDPROC PreviousProc() const { return previous_proc_; }
  void SetPreviousProc(ui::WNDPROC proc) { previous_proc_ = proc; }
  ui::WNDPROC InstallProc() const { return install_proc_; }

 private:
  int attached_ = 0, auto_realize_ = 1, visible_ = 1, focus_ = 0, changed_ = 0, enabled_ = 1;
  int available_ = 1;
  uint16_t page_id_ = 0;
  int16_t ctrl_id_ = 0;
  uint16_t text_id_ = 0, item_id_ = 0;
  ui::RECT client_{};
  ui::HWND hwnd_ = nullptr, dialog_ = nullptr;
  ui::WNDPROC previous_proc_ = nullptr, install_proc_ = nullptr;
  PageBinding binding_{};
};
