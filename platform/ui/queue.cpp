// Message queues: posting, sending, getting and dispatching; timers.
#include <algorithm>
#include <chrono>

#include "platform/ui/core.h"
#include "platform/ui/input_idle.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"

namespace ui {

using namespace detail;

namespace detail {

namespace {

// Moves messages between threads and hands them to window procedures. Posts go into the posted
// list of the window's queue; a send to another thread goes into its sent list, and the sender
// waits for the answer. NextMessage is the core of GetMessageW, PeekMessageW and WaitMessage: it
// runs waiting sends through ProcessSent, then picks one message, which DispatchMessageW passes to
// CallProc. A queue's mutex guards its lists and is released before a window procedure is called.
// Waits are cut into slices, since a timer falling due notifies nobody.
constexpr auto kSlice = std::chrono::milliseconds(10);

// Whether the message this thread's window procedure handles now came from
// another process; set around each call for the length of that call.
thread_local bool t_from_other_process = false;

// Calls nest: a procedure may send while it handles a message. Each scope puts back the value it
// found, so the outer call sees its own origin again.
class OriginScope {
 public:
  explicit OriginScope(bool foreign) : saved_(t_from_other_process) { t_from_other_process = foreign; }
  ~OriginScope() { t_from_other_process = saved_; }
  OriginScope(const OriginScope&) = delete;
  OriginScope& operator=(const OriginScope&) = delete;

 private:
  bool saved_;
};

// Zero for both bounds means no range. The filter -1 lets through only messages without a window;
// any other filter takes the window and its children.
bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (min || max)
    if (m.message < min || m.message > max) return false;
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return m.hwnd == nullptr;
  return m.hwnd == filter || IsChild(filter, m.hwnd);
}

// Waits for a send to another thread of this process. While waiting, this
// thread answers what others send to it, so two threads sending to each
// other never lock up. A send that has not started when the bound runs out
// is withdrawn; one that has started is waited for up to the platform's
// ceiling, as its arguments may point into the sender's memory, and then
// fails like the others. (What it answers later goes into the message
// record, which the receiver shares.)
bool SendCrossThread(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& s,
                     UINT timeout_ms, LRESULT* result) {
  auto me = CurrentQueue();
  // Set before the push: once the record is in the list, the receiver may run it and look for a
  // sender to wake.
  s->sender = me;
  {
    std::lock_guard<std::mutex> l(target->m);
    if (!target->alive) return false;
    target->sent.push_back(s);
  }
  target->cv.notify_all();
  win::Deadline deadline(timeout_ms);
  bool started = false;
  for (;;) {
    // Must run without our own queue lock, which ProcessSent takes itself.
    ProcessSent(*me);
    std::unique_lock<std::mutex> lk(me->m);
    if (s->state == SentMessage::Done) {
      *result = s->result;
      return s->ok;
    }
    // Checked under the same lock as the wait below, so a send that arrived after ProcessSent is
    // answered at once instead of after a slice.
    if (!me->sent.empty()) continue;
    if (deadline.Passed()) {
      if (started) return false;
      // Our lock is let go before the target's is taken; two threads withdrawing sends to each
      // other could otherwise deadlock.
      lk.unlock();
      std::lock_guard<std::mutex> l(target->m);
      auto it = std::find(target->sent.begin(), target->sent.end(), s);
      // Still in the list means not started, as ProcessSent takes a record out under this lock
      // before running it.
      if (it != target->sent.end()) {
        target->sent.erase(it);
        return false;
      }
      started = true;
      deadline = win::Deadline(win::kWaitCeilingMs);
      continue;
    }
    me->cv.wait_for(lk, kSlice);
  }
}

// Atomic because threads draw from it while holding only their own queue's lock.
std::atomic<UINT_PTR> g_next_thread_timer{0x7FFF0000};

// The next message for GetMessage/PeekMessage, in the order the platform
// gives them: sent, posted, quit, paint, timer.
bool NextMessage(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool wait) {
  auto q = CurrentQueue();
  for (;;) {
    ProcessSent(*q);
    {
      std::unique_lock<std::mutex> lk(q->m);
      for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (!Matches(*it, filter, min, max)) continue;
        *out = *it;
        if (remove) q->posted.erase(it);
        q->last_time = out->time;
        return true;
      }
      // Quit is a flag, not a list entry, so matching posted messages come out before it. The
      // filter and range are not applied to it.
      if (q->quit) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q->quit_code);
        out->time = win::GetTickCount();
        if (remove) q->quit = false;
        return true;
      }
    }
    uint32_t paint = 0;
    if ((!min && !max) || (WM_PAINT >= min && WM_PAINT <= max))
      if (TakePaintCandidate(*q, &paint) && (!filter || H(paint) == filter || IsChild(filter, H(paint)))) {
        *out = MSG{};
        out->hwnd = H(paint);
        out->message = WM_PAINT;
        out->time = win::GetTickCount();
        return true;
      }
    {
      std::unique_lock<std::mutex> lk(q->m);
      uint64_t now = win::GetTickCount64();
      ThreadQueue::TimerEntry* due = nullptr;
      for (auto& t : q->timers) {
        if (t.due > now) continue;
        // Timers have no stored message; a probe with the window and WM_TIMER lets Matches apply
        // the same filter.
        MSG probe{};
        probe.hwnd = H(t.hwnd);
        probe.message = WM_TIMER;
        if (!Matches(probe, filter, min, max)) continue;
        // Takes the timer that has been due longest. The pointer into the list stays valid because
        // the lock is held until the return.
        if (!due || t.due < due->due) due = &t;
      }
      if (due) {
        *out = MSG{};
        out->hwnd = H(due->hwnd);
        out->message = WM_TIMER;
        out->wParam = due->id;
        out->lParam = reinterpret_cast<LPARAM>(due->proc);
        out->time = static_cast<DWORD>(now);
        // Counted from now, so missed ticks merge into one: with a period of 100, due at 1000 and
        // taken at 1350, the next is due at 1450.
        if (remove) due->due = now + due->elapse;
        return true;
      }
      if (!wait) return false;
      if (q->sent.empty() && q->posted.empty() && !q->quit) {
        // The idle work runs unlocked, as it may post to this queue. If an action ran, the search
        // starts over.
        lk.unlock();
        MarkInputIdle();
        if (RunIdleAction()) continue;
        lk.lock();
        // Looked at again because messages may have come in while the lock was open.
        if (q->sent.empty() && q->posted.empty() && !q->quit) q->cv.wait_for(lk, kSlice);
      }
    }
  }
}

}  // namespace

// Only the lookup is done under the global lock. The procedure runs after its release, so it can
// use windows itself. A window that is gone answers 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc = nullptr;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    Window* w = FindLocked(V(hwnd));
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

void ProcessSent(ThreadQueue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> l(q.m);
      if (q.sent.empty()) return;
      s = q.sent.front();
      // Taken out before it runs: a procedure that sends elsewhere re-enters this function and
      // must find the next record, not this one.
      q.sent.pop_front();
      s->state = SentMessage::Running;
    }
    LRESULT r = 0;
    bool ok = true;
    if (s->task) {
      OriginScope origin(false);
      r = s->task();
    } else if (IsLocalWindow(s->hwnd)) {
      OriginScope origin(s->foreign);
      r = CallProc(s->hwnd, s->msg, s->wparam, s->lparam);
    } else
      ok = false;
    s->result = r;
    s->ok = ok;
    if (s->on_done) s->on_done(ok, r);
    if (s->sender) {
      // Done is set under the sender's lock, which the sender holds from checking the state until
      // it waits, so the wake-up cannot fall between the two.
      std::lock_guard<std::mutex> l(s->sender->m);
      s->state = SentMessage::Done;
      s->sender->cv.notify_all();
    } else {
      s->state = SentMessage::Done;
    }
  }
}

// A given admit is asked last, with the queue locked, and its refusal leaves nothing queued. It
// must not use this queue, whose mutex it would wait on forever.
bool PostLocal(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, const std::function<bool()>& admit,
               bool foreign) {
  auto w = Find(hwnd);
  if (!w) return false;
  auto q = w->queue;
  {
    std::lock_guard<std::mutex> l(q->m);
    if (!q->alive || (admit && !admit())) return false;
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wparam;
    m.lParam = lparam;
    m.time = win::GetTickCount();
    // DispatchMessageW reads this mark to set the origin for the call.
    m.lPrivate = foreign ? MSGF_FROM_OTHER_PROCESS : 0;
    q->posted.push_back(m);
  }
  q->cv.notify_all();
  return true;
}

// Does not wait; the answer comes through the record's on_done. On false the record was not
// queued, so the caller has to answer for it.
bool QueueSent(HWND hwnd, const std::shared_ptr<SentMessage>& sent) {
  auto w = Find(hwnd);
  if (!w) return false;
  auto q = w->queue;
  {
    std::lock_guard<std::mutex> l(q->m);
    if (!q->alive) return false;
    q->sent.push_back(sent);
  }
  q->cv.notify_all();
  return true;
}

// On the window's own thread the task runs directly, with no time bound. An answer of 0 may also
// mean no window or a failed send.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& task, UINT timeout_ms) {
  auto w = Find(hwnd);
  if (!w) return 0;
  if (OnOwnThread(*w)) return task();
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->task = task;
  LRESULT r = 0;
  return SendCrossThread(w->queue, s, timeout_ms, &r) ? r : 0;
}

// Collects owning pointers under the global lock and notifies after it, so no queue can vanish in
// between.
void WakeAll() {
  std::vector<std::shared_ptr<ThreadQueue>> qs;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    for (auto& [id, wq] : g.threads)
      if (auto q = wq.lock()) qs.push_back(q);
  }
  for (auto& q : qs) q->cv.notify_all();
}

}  // namespace detail

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!hwnd) {
    auto q = CurrentQueue();
    {
      std::lock_guard<std::mutex> l(q->m);
      MSG m;
      m.message = msg, m.wParam = wparam, m.lParam = lparam, m.time = win::GetTickCount();
      q->posted.push_back(m);
    }
    q->cv.notify_all();
    return TRUE;
  }
  if (V(hwnd) == kDesktop) return FALSE;
  if (PostLocal(hwnd, msg, wparam, lparam)) return TRUE;
  // A local window whose queue refused the post ends here; only handles unknown to this process go
  // on to RemotePost.
  if (IsLocalWindow(hwnd)) return FALSE;
  return CarriesValuesOnly(msg, wparam, lparam) && RemotePost(hwnd, msg, wparam, lparam) ? TRUE : FALSE;
}

// Answers 1 when the message was handled and 0 when not; the procedure's own answer goes to
// result, zeroed first. The bound does not apply to a window of the calling thread.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT, UINT timeout_ms,
                            UINT_PTR* result) {
  if (result) *result = 0;
  if (!hwnd || V(hwnd) == kDesktop) return 0;
  auto w = Find(hwnd);
  LRESULT r = 0;
  if (w) {
    if (OnOwnThread(*w)) {
      OriginScope origin(false);
      r = CallProc(hwnd, msg, wparam, lparam);
    } else {
      auto s = std::make_shared<SentMessage>();
      s->hwnd = hwnd, s->msg = msg, s->wparam = wparam, s->lparam = lparam;
      if (!SendCrossThread(w->queue, s, timeout_ms, &r)) return 0;
    }
  } else if (msg == WM_WININICHANGE && lparam) {
    // The pointer means nothing in another process, so the section name is sent as text.
    if (!RemoteSendSettingChange(hwnd, wparam, reinterpret_cast<LPCWSTR>(lparam), timeout_ms, &r)) return 0;
  } else {
    if (!CarriesValuesOnly(msg, wparam, lparam) || !RemoteSend(hwnd, msg, wparam, lparam, timeout_ms, &r)) return 0;
  }
  if (result) *result = static_cast<UINT_PTR>(r);
  return 1;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto w = Find(hwnd);
  if (w && OnOwnThread(*w)) {
    OriginScope origin(false);
    return CallProc(hwnd, msg, wparam, lparam);
  }
  UINT_PTR r = 0;
  SendMessageTimeoutW(hwnd, msg, wparam, lparam, SMTO_NORMAL, kSendTimeoutMs, &r);
  return static_cast<LRESULT>(r);
}

BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<ThreadQueue> q;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    auto it = g.threads.find(thread_id);
    if (it != g.threads.end()) q = it->second.lock();
  }
  if (!q) return FALSE;
  {
    std::lock_guard<std::mutex> l(q->m);
    if (!q->alive) return FALSE;
    MSG m;
    m.message = msg, m.wParam = wparam, m.lParam = lparam, m.time = win::GetTickCount();
    q->posted.push_back(m);
  }
  q->cv.notify_all();
  return TRUE;
}

// Messages already posted are still delivered first. A second call before the quit is taken
// replaces the exit code.
void PostQuitMessage(int exit_code) {
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> l(q->m);
    q->quit = true;
    q->quit_code = exit_code;
  }
  q->cv.notify_all();
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT min, UINT max) {
  if (!msg) return -1;
  NextMessage(msg, hwnd, min, max, true, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Without PM_REMOVE a posted message stays queued, a quit stays set and a due timer is not
// rearmed.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  if (!msg) return FALSE;
  return NextMessage(msg, hwnd, min, max, (remove & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  int vk = static_cast<int>(msg->wParam);
  char16_t c = 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  // Letter keys carry the capital's code: 65 gives 'a' (65 + 32 = 97), or 'A' while shift is down.
  if (vk >= '0' && vk <= '9') c = static_cast<char16_t>(vk);
  else if (vk >= 'A' && vk <= 'Z') c = static_cast<char16_t>(shift ? vk : vk + 32);
  else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE)
    c = static_cast<char16_t>(vk);
  if (!c) return FALSE;
  return PostMessageW(msg->hwnd, WM_CHAR, c, msg->lParam);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // A timer with a procedure bypasses the window procedure; NextMessage put its address in lParam.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  auto w = Find(msg->hwnd);
  // A window procedure runs only on the thread that owns the window.
  if (!w || !OnOwnThread(*w)) return 0;
  LRESULT r;
  {
    OriginScope origin((msg->lPrivate & MSGF_FROM_OTHER_PROCESS) != 0);
    r = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  }
  // A window that did not paint is not asked again and again.
  if (msg->message == WM_PAINT) ValidateRect(msg->hwnd, nullptr);
  return r;
}

BOOL WaitMessage() {
  MSG m;
  auto q = CurrentQueue();
  for (;;) {
    // Looks without removing, so the message is still there for the caller to get. Sends are
    // answered along the way.
    if (NextMessage(&m, nullptr, 0, 0, false, false)) return TRUE;
    MarkInputIdle();
    std::unique_lock<std::mutex> lk(q->m);
    q->cv.wait_for(lk, kSlice);
  }
}

DWORD GetCurrentThreadId() { return CurrentQueue()->id; }

DWORD GetMessageTime() { return CurrentQueue()->last_time; }

BOOL MessageFromOtherProcess() { return t_from_other_process ? TRUE : FALSE; }

// The timer lives in the queue of the window's thread and comes out there. Setting the same window
// and id again replaces the entry and restarts its period.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto w = Find(hwnd);
    if (!w) return 0;
    q = w->queue;
  } else {
    q = CurrentQueue();
  }
  if (elapse_ms < 1) elapse_ms = 1;
  uint64_t due = win::GetTickCount64() + elapse_ms;
  {
    std::lock_guard<std::mutex> l(q->m);
    // Timers without a window get a fresh id if none is given; the first is 0x7FFF0001.
    if (!hwnd && !id) id = ++g_next_thread_timer;
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const ThreadQueue::TimerEntry& t) { return t.hwnd == V(hwnd) && t.id == id; });
    ThreadQueue::TimerEntry e{V(hwnd), id, elapse_ms, due, proc};
    if (it != q->timers.end())
      *it = e;
    else
      q->timers.push_back(e);
  }
  q->cv.notify_all();
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> q;
  if (hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    q = w->queue;
  } else {
    q = CurrentQueue();
  }
  std::lock_guard<std::mutex> l(q->m);
  // WM_TIMER is made only when asked for, so erasing the entry leaves no tick behind in the queue.
  auto n = std::erase_if(q->timers, [&](const ThreadQueue::TimerEntry& t) { return t.hwnd == V(hwnd) && t.id == id; });
  return n ? TRUE : FALSE;
}

}  // namespace ui
