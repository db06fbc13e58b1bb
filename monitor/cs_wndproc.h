#pragma once
// Message-cracking base classes for window and dialog procedures. A
// procedure hands each message to ProcessMsg, which calls one handler per
// message kind; a handler that keeps the base behaviour marks the message
// as not handled, and it then goes to DefProcessMsg. The classes keep no
// window: which object serves which window is the procedure's business.
#include "monitor/dlgsvc_api.h"
#include "platform/ui/window.h"

class DLGSVC_API CSWndProc {
 public:
  CSWndProc() = default;
  CSWndProc(const CSWndProc&) = delete;
  CSWndProc& operator=(const CSWndProc&) = delete;

  // Virtual operations in their slot order.
  virtual ~CSWndProc();
  virtual ui::LRESULT ProcessMsg(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam, ui::BOOL save);
  virtual ui::LRESULT DefProcessMsg(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  virtual void GetLastMsg(ui::HWND* hwnd, ui::UINT* msg, ui::WPARAM* wparam, ui::LPARAM* lparam);
  virtual void SaveLastMsg(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  virtual void OnActivate(ui::HWND hwnd, ui::UINT state, ui::HWND other, ui::BOOL minimised);
  virtual void OnClose(ui::HWND hwnd);
  virtual void OnCommand(ui::HWND hwnd, int id, ui::HWND control, ui::UINT code);
  virtual ui::BOOL OnCreate(ui::HWND hwnd, ui::CREATESTRUCTW* cs);
  virtual ui::LRESULT OnCtlColor(ui::HWND hwnd, ui::HDC dc, ui::HWND control, ui::UINT msg);
  virtual void OnDestroy(ui::HWND hwnd);
  virtual void OnDrawItem(ui::HWND hwnd, const ui::DRAWITEMSTRUCT* item);
  virtual void OnDropFiles(ui::HWND hwnd, ui::HDROP drop);
  virtual ui::LRESULT OnEraseBkgnd(ui::HWND hwnd, ui::HDC dc);
  virtual void OnLButtonDown(ui::HWND hwnd, ui::BOOL double_click, int x, int y, ui::UINT keys);
  virtual void OnRButtonDown(ui::HWND hwnd, ui::BOOL double_click, int x, int y, ui::UINT keys);
  virtual void OnNCDestroy(ui::HWND hwnd);
  virtual void OnQuit(ui::HWND hwnd, int exit_code);
  virtual ui::LRESULT OnNCActivate(ui::HWND hwnd, ui::BOOL active, ui::HWND other, ui::BOOL minimised);
  virtual void OnNCLButtonDown(ui::HWND hwnd, ui::BOOL double_click, int x, int y, ui::UINT hit);
  virtual void OnPaint(ui::HWND hwnd);
  virtual ui::LRESULT OnQueryDragIcon(ui::HWND hwnd);
  virtual void OnSetFocus(ui::HWND hwnd, ui::HWND old_focus);
  virtual void OnShowWindow(ui::HWND hwnd, ui::BOOL shown, ui::UINT status);
  virtual void OnSize(ui::HWND hwnd, ui::UINT kind, int cx, int cy);
  virtual void OnSysColorChange(ui::HWND hwnd);
  virtual void OnSysCommand(ui::HWND hwnd, ui::UINT command, int x, int y);
  virtual void OnTimer(ui::HWND hwnd, ui::UINT id);
  virtual void OnWinIniChange(ui::HWND hwnd, ui::LPCWSTR section);

 protected:
  ui::BOOL handled_ = ui::FALSE;
  ui::HWND last_hwnd_ = nullptr;
  ui::UINT last_msg_ = 0;
  ui::WPARAM last_wparam_ = 0;
  ui::LPARAM last_lparam_ = 0;
};

class DLGSVC_API CSDlgProc : public CSWndProc {
 public:
  ui::LRESULT ProcessMsg(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam, ui::BOOL save) override;
  // Dialogs have no default processing of their own: 0.
  ui::LRESULT DefProcessMsg(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  // OK (1) and Cancel (2) go to OnOK and OnCancel; every command counts as
  // handled.
  void OnCommand(ui::HWND hwnd, int id, ui::HWND control, ui::UINT code) override;
  virtual ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param);
  virtual void OnOK();
  virtual void OnCancel();
};
