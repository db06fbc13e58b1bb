#pragma once
// Internal state of the window system: windows, classes, per-thread queues.
// One process-wide lock guards the window table and every window's fields;
// it is never held while a window procedure runs.
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/types.h"

namespace win {
struct DialogTemplate;
}

namespace ui::detail {

class Surface;

struct ClassInfo {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool system = false;
};

struct DialogInfo {
  DLGPROC proc = nullptr;
  LONG_PTR msg_result = 0;
  LONG_PTR user = 0;
  bool ended = false;
  INT_PTR result = 0;
  HFONT font = nullptr;
  bool owns_font = false;
  int base_x = 6, base_y = 13;  // dialog base units of its font
  int def_id = 0;               // 0: the first BS_DEFPUSHBUTTON child
  bool pictured = false;        // written as snapshot.h's dialog pictures ask
};

struct ThreadQueue;

struct Window {
  uint32_t handle = 0;
  std::shared_ptr<ClassInfo> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, exstyle = 0;
  uint32_t parent = 0, owner = 0;
  std::vector<uint32_t> children;  // in creation order, which is also painting order
  std::u16string text;
  RECT rect;  // screen co-ordinates for a top-level window, parent client ones for a child
  LONG_PTR id = 0;
  LONG_PTR userdata = 0;
  HINSTANCE instance = nullptr;
  std::vector<uint8_t> extra;
  std::shared_ptr<ThreadQueue> queue;
  std::unique_ptr<DialogInfo> dialog;
  std::shared_ptr<void> control;  // the state of a system control
  const void* control_kind = nullptr;  // which control made it
  HMENU menu = nullptr;           // menu bar of a top-level window
  HMENU sysmenu = nullptr;
  // Painting.
  bool invalid = false, erase = false, frame_dirty = true;
  RECT update;  // client co-ordinates
  std::shared_ptr<Surface> surface;  // top-level windows
  bool destroying = false;
  int scroll_min[2] = {0, 0}, scroll_max[2] = {100, 100}, scroll_pos[2] = {0, 0};
};

// A message sent to another thread (or from another process), or a piece
// of work to run on the thread that owns a window.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  std::function<LRESULT()> task;
  LRESULT result = 0;
  enum State { Waiting, Running, Done };
  std::atomic<int> state{Waiting};
  bool ok = false;
  std::shared_ptr<ThreadQueue> sender;           // woken when done
  std::function<void(bool, LRESULT)> on_done;    // a reply to another process
  bool foreign = false;                          // another process sent it
  std::shared_ptr<std::u16string> text;          // what lParam points to, for a text sent from elsewhere
};

struct ThreadQueue {
  DWORD id = 0;
  std::mutex m;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quit_code = 0;
  bool alive = true;
  struct TimerEntry {
    uint32_t hwnd;
    UINT_PTR id;
    UINT elapse;
    uint64_t due;
    void (*proc)(HWND, UINT, UINT_PTR, DWORD);
  };
  std::vector<TimerEntry> timers;
  DWORD last_time = 0;
  // Guarded by the global lock.
  uint32_t focus = 0, active = 0, capture = 0;
};

struct Globals {
  std::mutex lock;
  std::unordered_map<uint32_t, std::shared_ptr<Window>> windows;
  std::map<std::u16string, std::shared_ptr<ClassInfo>> classes;  // by folded name
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> threads;
  DWORD next_thread_id = 1;
  uint32_t foreground = 0;
  std::array<bool, 256> keys{};
};

Globals& G();
std::shared_ptr<ThreadQueue> CurrentQueue();

constexpr uint32_t kDesktop = 0x00010000;  // the same in every process of a root

// Lookups; the lock must be held for the *Locked forms.
std::shared_ptr<Window> Find(HWND hwnd);
Window* FindLocked(uint32_t handle);
inline HWND H(uint32_t v) { return HwndFromValue(v); }
inline uint32_t V(HWND h) { return HwndToValue(h); }
bool IsLocalWindow(HWND hwnd);
bool OnOwnThread(const Window& w);

// Calls the window's current procedure on this thread.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Runs `task` on the thread that owns hwnd and answers its result; 0 when
// the window is gone or the bound ran out before it started.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& task, UINT timeout_ms);
// Handles the messages other threads and processes sent to this thread.
void ProcessSent(ThreadQueue& q);
// Queues a posted message for a window of this process. `admit`, when
// given, runs under the queue's lock right before the message goes in, so
// nothing can take the message before it has run; false drops the message.
bool PostLocal(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, const std::function<bool()>& admit = {},
               bool foreign = false);
// Queues a message or task sent from elsewhere; false when the window is gone.
bool QueueSent(HWND hwnd, const std::shared_ptr<SentMessage>& sent);
void WakeAll();

// Geometry helpers (lock held).
struct Insets {
  int left = 0, top = 0, right = 0, bottom = 0;
};
Insets FrameInsetsLocked(const Window& w);
RECT ClientRectLocked(const Window& w);          // in the window's own client co-ordinates
POINT ScreenOriginLocked(const Window& w);       // window rectangle's top-left on screen
Window* TopLevelLocked(Window* w);
bool IsVisibleLocked(const Window& w);           // itself and every ancestor
// Where a window's client area and its whole rectangle lie on the pixels of
// its top-level window, and what is visible of it there.
struct SurfaceView {
  std::shared_ptr<Surface> surface;
  POINT origin;  // surface position of the area's (0, 0)
  RECT clip;     // surface co-ordinates
};
SurfaceView ViewLocked(Window& w, bool client);
void EnsureSurfaceLocked(Window& top);

// Painting and destruction helpers.
void InvalidateLocked(Window& w, const RECT* client_rect, bool erase);
bool TakePaintCandidate(ThreadQueue& q, uint32_t* hwnd);

// Running modal dialogs, innermost last (global lock held).
std::vector<uint32_t>& ModalStack();

// Script support (test_input.cpp): the next idle action, if any.
bool RunIdleAction();
// Dialog pictures (snapshot.h): whether they are asked for, one written
// (false when none was), and a dialog's picture written once (dialog.cpp).
bool DialogPicturesWanted();
bool SnapshotDialog(HWND dlg);
void PictureDialogOnce(HWND dlg);

// Process endpoint (remote.cpp).
uint32_t AllocateHandle();
bool RemotePost(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
bool RemoteSend(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT timeout_ms, LRESULT* result);
// WM_WININICHANGE sent to another process: its section name travels as a
// copy, which lParam points to while the receiver handles it.
bool RemoteSendSettingChange(HWND hwnd, WPARAM wparam, LPCWSTR section, UINT timeout_ms, LRESULT* result);
bool RemoteIsWindow(HWND hwnd);
HWND RemoteFindWindow(LPCWSTR class_name, LPCWSTR title);
// The process of another process's window; 0 when it is gone.
DWORD RemoteProcessId(HWND hwnd);
bool CarriesValuesOnly(UINT msg, WPARAM wparam, LPARAM lparam);
HWND FindLocalTopLevel(const std::u16string* class_name, const std::u16string* title);

// Classes (class.cpp; the lock held for ClassByName).
void EnsureSystemClasses();
std::shared_ptr<ClassInfo> ClassByName(LPCWSTR name);
// A text argument: empty for null and for a resource number.
std::u16string TextArg(LPCWSTR s);
bool IsTopLevel(const Window& w);

HWND CreateWindowInternal(DWORD exstyle, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int cx,
                          int cy, HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param,
                          std::unique_ptr<DialogInfo> dialog);

// Dialogs from decoded templates (dialog.cpp): made as the template says,
// run modally until they end, and the pixel size of a template's client
// area in the base units of its font.
HWND CreateDialogFromTemplate(HINSTANCE instance, const win::DialogTemplate& t, HWND parent, DLGPROC proc,
                              LPARAM param);
INT_PTR RunModalDialog(HWND dlg, HWND owner);
SIZE DialogTemplatePixelSize(const win::DialogTemplate& t);

// System controls (controls.cpp) and dialogs (dialog.cpp).
void RegisterSystemClasses();
void DrawNonClient(HWND hwnd);

}  // namespace ui::detail
