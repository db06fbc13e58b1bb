/*
 * Lets a job's thread poll for an answer that may come from another thread. awaited_ is the
 * hand-over point: Await publishes the event there, and the side that exchanges it back to kNone
 * settles how the wait ends.
 */
#include "engine/device/event_wait.h"

#include "engine/cancel_state.h"
#include "engine/device/message_pump.h"
#include "engine/engine_status.h"
#include "monitor/tlx_error.h"
#include "platform/win/clock.h"

int32_t EventWait::Await(DeviceContext* context, EVENT_TYPE event) {
  const uint64_t start = win::GetTickCount64();
  answer_.store(0);
  lastQuery_.store(start);
  // Published last: from here on Answer accepts a code, and a later reset of answer_ could wipe it
  // out.
  awaited_.store(event);
  for (;;) {
    PumpMessages(kPumpRemove);
    if (awaited_.load() == kNone) return static_cast<int32_t>(answer_.load());
    int64_t expected = event;
    if (TlxYield(context, 20, 0) < 0) {
      // An answer that came meanwhile still counts.
      return awaited_.compare_exchange_strong(expected, kNone) ? 0 : static_cast<int32_t>(answer_.load());
    }
    const uint64_t now = win::GetTickCount64();
    if (now - lastQuery_.load() >= kSilenceMs || now - start >= kLimitMs) {
      // A failed exchange means an answer ended the wait first, so its code is returned instead of
      // the timeout.
      if (!awaited_.compare_exchange_strong(expected, kNone)) return static_cast<int32_t>(answer_.load());
      TlxLogInternalError(kVPErrNoAnswer, u"event_wait", __LINE__);
      return kVPErrNoAnswer;
    }
    win::Sleep(kPollMs);
  }
}

bool EventWait::Awaited(EVENT_TYPE* event) const {
  const int64_t awaited = awaited_.load();
  if (awaited == kNone) return false;
  if (event) *event = static_cast<EVENT_TYPE>(awaited);
  return true;
}

void EventWait::NoteQuery() {
  lastQuery_.store(win::GetTickCount64());
  heard_.store(true);
}

bool EventWait::MonitorHeard() const {
  return heard_.load() && win::GetTickCount64() - lastQuery_.load() < kSilenceMs;
}

bool EventWait::Answer(uint32_t code) {
  int64_t awaited = awaited_.load();
  if (awaited == kNone) return false;
  // Stored before awaited_ is cleared, since Await reads answer_ as soon as it sees kNone.
  answer_.store(code);
  return awaited_.compare_exchange_strong(awaited, kNone);
}
