#include "net/lanagent/arrival_waker.h"

#include <chrono>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace lanagent {

void ArrivalWaker::Start(ui::HWND window, ui::UINT message) {
  if (thread_.joinable()) return;
  window_ = window;
  message_ = message;
  stop_ = noted_ = false;
  done_ = false;
  thread_ = std::thread([this] { Run(); });
}

void ArrivalWaker::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(m_);
    stop_ = true;
  }
  cv_.notify_all();
  // A send under way waits for this thread to take it.
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(m_);
      if (done_) break;
    }
    ui::MSG m;
    ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_NOREMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

void ArrivalWaker::Note() {
  {
    std::lock_guard<std::mutex> hold(m_);
    noted_ = true;
  }
  cv_.notify_all();
}

void ArrivalWaker::Run() {
  std::unique_lock<std::mutex> hold(m_);
  for (;;) {
    cv_.wait(hold, [this] { return noted_ || stop_; });
    if (stop_) break;
    noted_ = false;
    hold.unlock();
    // Not taken in time (the loop is held elsewhere), it is withdrawn: the
    // loop's next turn takes the datagram then.
    ui::UINT_PTR ignored = 0;
    ui::SendMessageTimeoutW(window_, message_, 0, 0, ui::SMTO_NORMAL, ui::kSendTimeoutMs, &ignored);
    hold.lock();
  }
  done_ = true;
}

}  // namespace lanagent
