#pragma once
// Tells the agent's loop that an automatic receive has its datagram, by a
// message sent to the agent's window from a thread of its own. The
// adapter's thread runs completion routines under its lock and may only
// note; and a sent message, unlike a posted one, is handled wherever the
// loop waits for something sent to it, also while it delivers a reply and
// waits for its client to take the conversation. So the receive is armed
// again then, and a datagram that comes right behind the first (the end of
// a job behind a status notice) finds it waiting.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ui/types.h"

namespace lanagent {

class ArrivalWaker {
 public:
  ArrivalWaker() = default;
  ~ArrivalWaker() { Stop(); }
  ArrivalWaker(const ArrivalWaker&) = delete;
  ArrivalWaker& operator=(const ArrivalWaker&) = delete;

  // Sends `message` to `window` after each Note (several notes before a
  // send make one).
  void Start(ui::HWND window, ui::UINT message);
  // On the window's thread: a send under way is answered, then the thread
  // ends.
  void Stop();
  // From any thread, also under the adapter's lock.
  void Note();

 private:
  void Run();

  std::mutex m_;
  std::condition_variable cv_;
  bool noted_ = false, stop_ = false, done_ = true;
  ui::HWND window_ = nullptr;
  ui::UINT message_ = 0;
  std::thread thread_;
};

}  // namespace lanagent
