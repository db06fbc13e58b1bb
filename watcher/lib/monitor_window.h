#pragma once
#include <cstdint>

#include "platform/ui/types.h"

// The status monitor's window base: turns one message into a call of one
// virtual handler. A handler that leaves `handled_` false lets the default
// procedure run.
class MonitorWindow {
 public:
  struct Message {
    ui::HWND window = nullptr;
    ui::UINT message = 0;
    ui::WPARAM wparam = 0;
    ui::LPARAM lparam = 0;
  };

  virtual ~MonitorWindow() = default;

  // Dispatches the message; `save` keeps it as the last message first.
  virtual ui::LRESULT ProcessMsg(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam, bool save);
  virtual ui::LRESULT DefProcessMsg(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
  virtual const Message& GetLastMsg() const { return last_; }
  virtual void SaveLastMsg(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);

  virtual ui::LRESULT OnClose(ui::HWND window);
  virtual ui::LRESULT OnCommand(ui::HWND window, int id, ui::HWND control, ui::UINT notification);
  virtual bool OnCreate(ui::HWND window, ui::LPARAM create);  // false fails the creation
  virtual ui::LRESULT OnCtlColor(ui::HWND window, ui::HDC dc, ui::HWND control, ui::UINT message);
  virtual ui::LRESULT OnDestroy(ui::HWND window);
  virtual ui::LRESULT OnDrawItem(ui::HWND window, const ui::DRAWITEMSTRUCT* item);
  virtual ui::LRESULT OnDropFiles(ui::HWND window, ui::WPARAM drop);
  virtual ui::LRESULT OnEraseBkgnd(ui::HWND window, ui::HDC dc);
  virtual ui::LRESULT OnNCDestroy(ui::HWND window);
  virtual ui::LRESULT OnQuit(ui::HWND window, int code);
  virtual ui::LRESULT OnNCLButtonDown(ui::HWND window, int hit, ui::POINT at);
  virtual ui::LRESULT OnPaint(ui::HWND window);
  virtual ui::LRESULT OnQueryDragIcon(ui::HWND window);
  virtual ui::LRESULT OnQueryEndSession(ui::HWND window);
  virtual ui::LRESULT OnSetFocus(ui::HWND window, ui::HWND previous);
  virtual ui::LRESULT OnShowWindow(ui::HWND window, bool shown, int status);
  virtual ui::LRESULT OnSize(ui::HWND window, ui::UINT kind, int width, int height);
  virtual ui::LRESULT OnSysCommand(ui::HWND window, ui::UINT command, ui::LPARAM at);
  virtual ui::LRESULT OnTimer(ui::HWND window, ui::UINT_PTR id);
  virtual ui::LRESULT OnWinIniChange(ui::HWND window, const char16_t* section);

 protected:
  bool handled_ = false;
  Message last_;
};

// A dialog on the window base: its default procedure answers 0 (not
// handled), OK and Cancel reach their own handlers.
class MonitorDialog : public MonitorWindow {
 public:
  ui::LRESULT DefProcessMsg(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) override;
  ui::LRESULT ProcessMsg(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                         bool save) override;
  ui::LRESULT OnCommand(ui::HWND window, int id, ui::HWND control, ui::UINT notification) override;

  // A copy of the dialog's font with the weight; null when the dialog has
  // no font.
  virtual ui::HFONT CreateItemFont(ui::HWND dialog, int weight);
  // WM_SETFONT on every item of a 0-terminated id list.
  virtual void SetItemsFont(ui::HWND dialog, const int* ids, ui::HFONT font);
  virtual ui::LRESULT OnInitDialog(ui::HWND dialog, ui::LPARAM param);
  virtual ui::LRESULT OnOK(ui::HWND dialog);
  virtual ui::LRESULT OnCancel(ui::HWND dialog);
};
