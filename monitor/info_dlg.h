#pragma once
// The information dialogs' common base and their factory. A 32-bit
// DialogCode says which dialog to make and how to run it:
//   bit 31      1 = modal, 0 = modeless
//   bit 30      must be 1; a code without it makes no dialog
//   bits 20-27  the dialog kind (kInfo* below)
//   bits 0-15   for the banner guide: bits 0-11 the number of banner
//               pages, bits 12-15 the paper
// A dialog object belongs to the monitor client it is attached to; the
// client's next dialog or its last release deletes it.
#include <cstdint>

#include "comsvc/cis_store.h"
#include "monitor/cs_wndproc.h"
#include "monitor/dlgsvc_api.h"
#include "monitor/mon_client.h"

using DialogCode = uint32_t;

constexpr DialogCode kDlgModal = 0x80000000u, kDlgValid = 0x40000000u;
constexpr uint32_t kInfoBanner = 0x1, kInfoDuplexTop = 0x2, kInfoDuplexFront = 0x3, kInfoBillboard = 0x4,
                   kInfoFeatureFirst = 0x5, kInfoFeatureLast = 0x10, kInfoMessage = 0x11, kInfoJobNotify = 0x14,
                   kInfoSelectPrinter = 0x15;
constexpr uint32_t DialogKind(DialogCode code) { return (code >> 20) & 0xFF; }

// The messages an information dialog sends its owner when it opens (wParam:
// the dialog's window) and posts when it closes (wParam: the button id).
constexpr ui::UINT kInfoOpenedMsg = ui::WM_USER + 17, kInfoClosedMsg = ui::WM_USER + 16;

class DLGSVC_API InfoDlgProc : public CSDlgProc {
 public:
  ~InfoDlgProc() override;

  // ---- the factory -------------------------------------------------------
  // Makes the dialog of the code's kind and attaches it to the client; null
  // for no client, bit 30 clear, a kind without a dialog, or no memory.
  // With a client and bit 30 set, the client's previous dialog object is
  // deleted first. `extra` is the feature note's second text id, `text` its
  // caption; the last two texts are not used.
  static InfoDlgProc* CreateDlgProc(MonitorClient client, DialogCode code, ui::HWND owner, uint16_t extra,
                                    const char16_t* text, const char16_t* unused1, const char16_t* unused2);
  // Closes the client's dialog with result 0 when it runs, deletes it and
  // detaches it.
  static void DeleteDlgProc(MonitorClient client);
  static InfoDlgProc* GetDlgProc(MonitorClient client);
  // A message dialog; `buttons` are string ids kept for the dialog. The
  // result is DoDlg's: for a modal dialog 1 (0 when it did not run), for a
  // modeless one its window.
  static ui::INT_PTR MsgBox(MonitorClient client, const char16_t* caption, const char16_t* text, ui::HWND owner,
                            const uint16_t* buttons, ui::BOOL modal, ui::UINT open_msg, ui::UINT close_msg);
  // A job notice for one job, with the times it was sent and finished.
  static ui::INT_PTR JobNotifyDlg(MonitorClient client, const char16_t* caption, const char16_t* first_time,
                                  const char16_t* second_time, ui::HWND owner, const uint16_t* buttons,
                                  ui::BOOL modal, ui::UINT open_msg, ui::UINT close_msg);
  // The printer choice over a list of names, modal and without owner: the
  // chosen entry's 1-based index, 0 for none or a null list.
  static int SelectPrinterDlg(MonitorClient client, const CISStringList* printers);

  // The procedure of every information dialog: the creation parameter is
  // the client; later messages go to the object whose window it is.
  static ui::INT_PTR CommonDlgProc(ui::HWND dlg, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

  // ---- CSDlgProc's operations it overrides -------------------------------
  void OnCommand(ui::HWND hwnd, int id, ui::HWND control, ui::UINT code) override;
  ui::LRESULT OnCtlColor(ui::HWND hwnd, ui::HDC dc, ui::HWND control, ui::UINT msg) override;
  void OnDrawItem(ui::HWND hwnd, const ui::DRAWITEMSTRUCT* item) override;
  void OnLButtonDown(ui::HWND hwnd, ui::BOOL double_click, int x, int y, ui::UINT keys) override;
  void OnRButtonDown(ui::HWND hwnd, ui::BOOL double_click, int x, int y, ui::UINT keys) override;
  void OnSysColorChange(ui::HWND hwnd) override;
  void OnSysCommand(ui::HWND hwnd, ui::UINT command, int x, int y) override;
  ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param) override;

  // ---- its own operations, in slot order ---------------------------------
  // 0 when bit 30 of the code is clear; else DoModalDlg or DoModelessDlg.
  virtual ui::INT_PTR DoDlg();
  // 1 when the dialog ran (ReturnedButtonID tells how it ended), else 0.
  virtual ui::INT_PTR DoModalDlg();
  // The dialog's window, null when it could not be made; the owner hears
  // the open-notify message before this returns.
  virtual ui::HWND DoModelessDlg();
  virtual void SetNotifyCreateMsg(ui::UINT msg);
  virtual void SetNotifyCloseMsg(ui::UINT msg);
  virtual ui::HWND GetDlgWnd();
  virtual void SetDlgWnd(ui::HWND hwnd);
  virtual DialogCode GetDlgCode();
  virtual ui::BOOL IsDialogBoxRunning();
  virtual ui::BOOL IsValidReturnedValue();
  virtual int ReturnedButtonID();
  // Ends a modal dialog with the result; a modeless one posts the
  // close-notify message to its owner and destroys its window.
  virtual void CloseDialog(int result, ui::BOOL valid);
  virtual void LoadBitmaps();
  virtual ui::HFONT CreateDlgFont(ui::HWND hwnd, int weight);
  virtual void SetDlgItemsFont(ui::HWND hwnd, const int* ids, ui::HFONT font);
  // At full size at the rectangle's corner moved by x and y.
  virtual void DrawBitmap(ui::HDC dc, const ui::RECT* rect, ui::HBITMAP bitmap, int x, int y);
  // Centred; scaled down, keeping its proportions, when it would leave less
  // than 3 pixels of the rectangle free on either axis.
  virtual void DrawBitmap(ui::HDC dc, const ui::RECT* rect, ui::HBITMAP bitmap);

 protected:
  InfoDlgProc(MonitorClient client, DialogCode code, ui::HWND owner, int16_t template_id, const int* font_list,
              const int* close_list);
  bool IsModal() const { return (code_ & kDlgModal) != 0; }
  bool InCloseList(int id) const;

  int16_t template_id_;
  MonitorClient client_;
  DialogCode code_;
  ui::HWND owner_;
  ui::HWND dlg_ = nullptr;
  ui::UINT open_msg_ = kInfoOpenedMsg;
  ui::UINT close_msg_ = kInfoClosedMsg;
  ui::BOOL running_ = ui::FALSE;
  ui::BOOL valid_result_ = ui::FALSE;
  int result_ = 1;
  ui::HFONT font_ = nullptr;
  const int* font_list_;
  const int* close_list_;
};
