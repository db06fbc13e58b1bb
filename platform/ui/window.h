#pragma once
// Windows, classes and messages of the headless user-interface stand-in.
//
// A window belongs to the thread that created it; its messages are handled
// on that thread. Posting and sending work within a thread, between threads
// and between processes of one runtime root: a window handle names the
// process that owns it (through the window table in the root's run folder)
// and that process's socket carries the message. Messages between processes
// carry values only: application messages (WM_USER and up) and the system
// messages whose parameters are no pointers.
#include <string>

#include "platform/ui/messages.h"
#include "platform/ui/styles.h"
#include "platform/ui/types.h"

namespace ui {

// Classes. Names match without regard to case; the system classes
// "Button", "Static", "Edit", "ListBox", "ComboBox", "ScrollBar" and the
// dialog class "#32770" are always there.
UI_API ATOM RegisterClassW(const WNDCLASSW* wc);
UI_API BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);
UI_API BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, WNDCLASSW* out);
UI_API int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_chars);
UI_API LONG_PTR GetClassLongPtrW(HWND hwnd, int index);
UI_API LONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);

// Windows.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
UI_API HWND CreateWindowExW(DWORD exstyle, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int cx,
                            int cy, HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param);
UI_API BOOL DestroyWindow(HWND hwnd);
// True for a live window of this or another process of the root.
UI_API BOOL IsWindow(HWND hwnd);
UI_API BOOL IsChild(HWND parent, HWND hwnd);
UI_API HWND GetParent(HWND hwnd);
UI_API HWND SetParent(HWND hwnd, HWND parent);
UI_API HWND GetWindow(HWND hwnd, UINT relation);
UI_API HWND GetDesktopWindow();
// Top-level windows of any process of the root by class name and title
// (either may be null); without case for the class, exactly for the title.
UI_API HWND FindWindowW(LPCWSTR class_name, LPCWSTR title);
// The owning thread's id as this process numbers threads (0 for a foreign
// window) and, when asked, the owning process id.
UI_API DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);

UI_API BOOL ShowWindow(HWND hwnd, int command);
UI_API BOOL IsWindowVisible(HWND hwnd);
UI_API BOOL IsIconic(HWND hwnd);
UI_API BOOL EnableWindow(HWND hwnd, BOOL enable);
UI_API BOOL IsWindowEnabled(HWND hwnd);
UI_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
UI_API int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_chars);
UI_API int GetWindowTextLengthW(HWND hwnd);
UI_API std::u16string GetWindowText(HWND hwnd);  // convenience for the callers of this stand-in

UI_API LONG GetWindowLongW(HWND hwnd, int index);
UI_API LONG SetWindowLongW(HWND hwnd, int index, LONG value);
UI_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
UI_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
UI_API WORD GetWindowWord(HWND hwnd, int index);
UI_API WORD SetWindowWord(HWND hwnd, int index, WORD value);

// Geometry: a top-level window's rectangle is in screen co-ordinates, a
// child's in its parent's client co-ordinates for MoveWindow/SetWindowPos;
// GetWindowRect always answers screen co-ordinates.
UI_API BOOL GetWindowRect(HWND hwnd, RECT* out);
UI_API BOOL GetClientRect(HWND hwnd, RECT* out);
UI_API BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
UI_API BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
UI_API BOOL ScreenToClient(HWND hwnd, POINT* pt);
UI_API BOOL ClientToScreen(HWND hwnd, POINT* pt);
UI_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
UI_API HWND ChildWindowFromPoint(HWND parent, POINT client_point);
UI_API BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exstyle);

// Rectangles.
UI_API BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
UI_API BOOL SetRectEmpty(RECT* r);
UI_API BOOL CopyRect(RECT* dst, const RECT* src);
UI_API BOOL OffsetRect(RECT* r, int dx, int dy);
UI_API BOOL InflateRect(RECT* r, int dx, int dy);
UI_API BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
UI_API BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
UI_API BOOL IsRectEmpty(const RECT* r);
UI_API BOOL PtInRect(const RECT* r, POINT pt);
UI_API BOOL EqualRect(const RECT* a, const RECT* b);

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
              SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CXICON = 11,
              SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFRAME = 32,
              SM_CYFRAME = 33, SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXSMICON = 49, SM_CYSMICON = 50;
UI_API int GetSystemMetrics(int index);

// Focus, activation, capture and keys.
UI_API HWND SetFocus(HWND hwnd);
UI_API HWND GetFocus();
UI_API HWND SetActiveWindow(HWND hwnd);
UI_API HWND GetActiveWindow();
UI_API BOOL SetForegroundWindow(HWND hwnd);
UI_API HWND GetForegroundWindow();
UI_API BOOL BringWindowToTop(HWND hwnd);
UI_API HWND SetCapture(HWND hwnd);
UI_API BOOL ReleaseCapture();
UI_API HWND GetCapture();
// The state of a key as the test input last set it: negative while down.
UI_API int16_t GetKeyState(int virtual_key);

// Painting. Every top-level window keeps the pixels of itself and its
// children; GetDC draws into them, WM_PAINT is generated for windows with a
// region to update once the queue is empty.
UI_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
UI_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
UI_API BOOL UpdateWindow(HWND hwnd);
UI_API BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
UI_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
UI_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
UI_API HDC GetDC(HWND hwnd);  // null: the screen
UI_API HDC GetWindowDC(HWND hwnd);
UI_API int ReleaseDC(HWND hwnd, HDC dc);

// Procedures.
UI_API LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
UI_API LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Messages.
UI_API BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
UI_API LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
constexpr UINT SMTO_NORMAL = 0x0, SMTO_BLOCK = 0x1, SMTO_ABORTIFHUNG = 0x2;
// A send that waits at most `timeout_ms` on the platform clock; 0 when it
// ran out or the window is gone.
UI_API LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags,
                                   UINT timeout_ms, UINT_PTR* result);
// Sends with this bound by default; a send to a window of another process
// or thread that is not answered in time returns 0.
constexpr UINT kSendTimeoutMs = 10000;
UI_API BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam);
UI_API void PostQuitMessage(int exit_code);
UI_API BOOL GetMessageW(MSG* msg, HWND hwnd, UINT min, UINT max);
UI_API BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
UI_API BOOL TranslateMessage(const MSG* msg);
UI_API LRESULT DispatchMessageW(const MSG* msg);
UI_API BOOL WaitMessage();
UI_API DWORD GetCurrentThreadId();
UI_API DWORD GetMessageTime();
// True while this thread's window procedure handles a message that another
// process posted or sent; a message this process sends meanwhile (even to
// the same window) reads false. Messages that carry an address are taken
// from this process only.
UI_API BOOL MessageFromOtherProcess();
// A message number shared by every process of the root for one name.
UI_API UINT RegisterWindowMessageW(LPCWSTR name);

// Timers run on the platform clock (win::GetTickCount), so that a test can
// advance them; WM_TIMER comes when the queue has nothing else.
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
UI_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
UI_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Cursors and beeps do nothing visible here.
constexpr WORD IDC_ARROW = 32512, IDC_WAIT = 32514;
UI_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
UI_API HCURSOR SetCursor(HCURSOR cursor);
UI_API BOOL MessageBeep(UINT type);

}  // namespace ui
