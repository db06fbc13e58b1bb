#include "platform/spooler/tools/langmon_hold.h"

#include <chrono>
#include <utility>

#include "platform/spooler/port_writer.h"
#include "platform/win/clock.h"

namespace langmon {

namespace {

// How often the printer is asked while the waiters are due a word: as
// often as they are told of progress (port_turn.h).
constexpr uint32_t kLookMs = 1000;

}  // namespace

HoldWatch::HoldWatch(spl::PortTurn& turn, std::u16string port)
    : turn_(turn), port_(std::move(port)), thread_([this] { Run(); }) {}

HoldWatch::~HoldWatch() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void HoldWatch::Run() {
  win::Deadline next(0);
  std::unique_lock<std::mutex> hold(mutex_);
  while (!wake_.wait_for(hold, std::chrono::milliseconds(100), [this] { return done_; })) {
    // Bytes taken tell the waiters already; the printer is asked only
    // when they are due a word and were told none.
    if (!next.Passed() || !turn_.ProgressDue()) continue;
    next = win::Deadline(kLookMs);
    hold.unlock();
    if (!spl::PrinterHoldsFor(port_).empty()) turn_.Progress();
    hold.lock();
  }
}

}  // namespace langmon
