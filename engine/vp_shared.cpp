// A virtual printer's side of the printer state shared between the
// processes of a root: the job's process publishes and applies, a status
// monitor in another process reads and requests.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "comsvc/cs_string.h"
#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "engine/device/scpdencp.h"
#include "engine/devstate.h"
#include "engine/engine_status.h"
#include "engine/event_list.h"
#include "engine/virtual_printer.h"
#include "engine/vp_registry.h"
#include "platform/win/clock.h"
#include "platform/win/process.h"
#include "platform/win/window_post.h"

namespace {

constexpr EVENT_TYPE kTrapEvent = 64;
constexpr uint32_t kQueryProgress = 1;
constexpr uint32_t kQueryHead = 2;
constexpr uint32_t kQueryNote = 3;  // a query without effect: it only says the monitor runs
constexpr uint32_t kQueryCancel = 7;
constexpr uint32_t kQueryWalk = 11;
constexpr uint32_t kQueryBlockMessage = 19;

bool IsAnswer(uint32_t query) { return query >= 7 && query <= 9; }

// The slot's job is over: nothing of it stays for the next job to find.
void ClearJob(SharedPrinterSlot* s) {
  s->jobPid = 0;
  s->jobOpen = 0;
  s->pageCount = 0;
  s->progress = 0;
  s->awaited = 0;
  s->printerHeard = 0;
  std::memset(s->document, 0, sizeof s->document);
  s->ringStart = s->ringCount = 0;
}

}  // namespace

bool VirtualPrinter::WithSlot(const std::function<void(SharedPrinterTable&, SharedPrinterSlot*)>& f) {
  try {
    VPRegistry* r = VPRegistry::Get();
    if (!r || !r->Shared()) return false;
    bool found = false;
    r->Locked([&]() -> int32_t {
      VPREGENTRY* e = r->FindPrinter(this);
      if (!e || !e->shared) return 0;
      found = true;
      f(*r->Shared(), e->shared);
      return 0;
    });
    return found;
  } catch (const std::exception&) {
    return false;
  }
}

void VirtualPrinter::ApplyTrap(uint32_t window, uint32_t message) {
  if (window == appliedTrapWindow_ && message == appliedTrapMessage_) return;
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  if (!enc) return;
  if (appliedTrapMessage_ != 0) enc->UnregisterEventMessage(kTrapEvent, appliedTrapWindow_);
  if (message != 0) enc->RegisterEventMessage(kTrapEvent, window, message);
  // The monitor elsewhere reads the head from the shared slot as soon as
  // the trap reaches it: the head is published before the trap goes out.
  std::function<void(EVENT_TYPE, uint32_t)> publish;
  if (message != 0) publish = [this](EVENT_TYPE head, uint32_t error) { PublishHead(head, error); };
  enc->SetBeforeNotify(std::move(publish));
  trapWindow_.store(message != 0 ? window : 0);
  appliedTrapWindow_ = window;
  appliedTrapMessage_ = message;
  // A head published before the window was applied (a fault the printer met
  // while the monitor was starting) went out with no trap: the new window
  // hears of it now, or it would wait for a change that never comes.
  if (message != 0) win::PostWindowMessage(window, message, kEventChangedParam, 0);
}

void VirtualPrinter::PublishHead(EVENT_TYPE head, uint32_t error) {
  WithSlot([&](SharedPrinterTable&, SharedPrinterSlot* s) {
    if (jobHandle_.load() == 0 && s->jobPid != win::CurrentProcessId()) return;
    if (s->headType == head && s->headError == error) return;
    s->headType = head;
    s->headError = error;
    ++s->headSerial;
  });
}

void VirtualPrinter::SyncShared(bool force) {
  if (!force && jobHandle_.load() == 0) return;
  std::unique_lock<std::mutex> hold(syncLock_, std::try_to_lock);
  if (!hold.owns_lock()) return;
  const uint64_t now = win::GetTickCount64();
  if (!force && now - lastSync_ < kSyncMs) return;
  lastSync_ = now;
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  if (!enc) return;

  // What the job's thread publishes: read first, written in one step.
  auto publish = [&] {
    // The prompt waited on and the block message are the SCP back end's.
    EVENT_TYPE awaited = 0;
    char block[20] = {};
    auto* scp = dynamic_cast<SCPEncapsulator*>(enc.get());
    if (scp) {
      if (!scp->Wait().Awaited(&awaited)) awaited = 0;
      scp->GetBlockMessage(block);
    }
    char16_t document[SharedPrinterSlot::kDocumentChars] = {};
    {
      std::lock_guard<std::mutex> job(jobLock_);
      CSiStrncpy(document, documentName_, SharedPrinterSlot::kDocumentChars);
    }
    const bool open = jobHandle_.load() != 0;
    const uint16_t pages = pageCount_.load();
    const uint16_t progress = enc->Progress();
    // Read before the head: a printer heard now has its events in already.
    const uint32_t heard = open && scp && scp->PrinterHeard() ? 1 : 0;
    // The head is read and written under the event lock, as the trap's
    // publishing does: an older head never overwrites a newer one.
    std::lock_guard<std::recursive_mutex> events(enc->HeadLock());
    EVENT_TYPE head = 0;
    uint32_t error = 0;
    enc->PeekHead(&head, &error);
    bool changed = false;
    WithSlot([&](SharedPrinterTable&, SharedPrinterSlot* s) {
      if (!open && s->jobPid != win::CurrentProcessId()) return;
      s->jobOpen = open ? 1 : 0;
      std::memcpy(s->document, document, sizeof document);
      s->pageCount = open ? pages : 0;
      s->progress = progress;
      if (s->headType != head || s->headError != error) {
        s->headType = head;
        s->headError = error;
        ++s->headSerial;
        changed = true;
      }
      // The monitor hears of it as of a new head: its state now stands
      // for what the printer said.
      if (s->printerHeard != heard) {
        s->printerHeard = heard;
        changed = true;
      }
      publishedHeadSerial_ = s->headSerial;
      s->awaited = awaited;
      std::memset(s->blockMessage, 0, sizeof s->blockMessage);
      std::memcpy(s->blockMessage, block, strnlen(block, sizeof block));
    });
    // A head that changed while the list's last notice was not yet taken
    // (the monitor elsewhere walks the list only at this process's next
    // step) went out without one: a fault cleared at once would stay shown.
    if (changed && appliedTrapMessage_ != 0)
      win::PostWindowMessage(static_cast<uint32_t>(appliedTrapWindow_), appliedTrapMessage_, kEventChangedParam, 0);
  };
  publish();

  std::vector<SharedRequest> requests;
  uint32_t window = appliedTrapWindow_, message = appliedTrapMessage_, dropped = 0;
  WithSlot([&](SharedPrinterTable&, SharedPrinterSlot* s) {
    window = s->trapWindow;
    message = s->trapMessage;
    dropped = s->queriesDropped;
    s->queriesDropped = 0;
    requests = SharedPrinterTable::TakeRequests(s);
  });
  ApplyTrap(window, message);
  if (requests.empty() && dropped == 0) return;

  // The monitor's queries replayed here, where the job's events and its
  // prompt wait live. A head report counts only for the head the monitor
  // was shown; any other query only says that the monitor runs.
  for (const SharedRequest& r : requests) {
    _devstate scratch{};
    uint32_t query = kQueryNote;
    if ((r.query == kQueryHead || r.query == kQueryWalk) && r.headSerial == publishedHeadSerial_) query = r.query;
    if (IsAnswer(r.query)) {
      query = r.query;
      scratch.eventType = r.eventType;
    }
    enc->FindState(&scratch, 0, query);
  }
  if (dropped != 0) {
    _devstate scratch{};
    enc->FindState(&scratch, 0, kQueryNote);
  }
  publish();
}

bool VirtualPrinter::FindStateElsewhere(_devstate* state, uint32_t value, uint32_t query, int32_t* status) {
  bool elsewhere = false, died = false;
  SharedPrinterSlot copy{};
  WithSlot([&](SharedPrinterTable& t, SharedPrinterSlot* s) {
    // A job whose process died never says it ended: it is over now, and its
    // slot is cleared for the next job.
    const uint32_t pid = SharedPrinterTable::Load(s->jobPid);
    if (pid != 0 && pid != win::CurrentProcessId() && !win::ProcessAlive(pid)) {
      ClearJob(s);
      died = true;
      return;
    }
    if (!SharedPrinterTable::JobElsewhere(s)) return;
    elsewhere = true;
    std::memcpy(&copy, s, sizeof copy);
    SharedPrinterTable::PushRequest(s, {query, state->eventType, s->headSerial});
    if (query == kQueryCancel && s->jobOpen) t.SetCancel(s, kBackEnd, kCancelled);
  });
  if (died) {
    state->jobOpen = 0;
    state->documentName = nullptr;
    state->pageCount = 0;
    StopVGL();  // the monitor's window hears that the job is over, as at a job's end
  }
  if (!elsewhere) return false;
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  *status = enc ? enc->FindState(state, value, query) : kVPErrNoEncapsulator;
  state->jobOpen = copy.jobOpen ? 1 : 0;
  state->printerHeard = copy.printerHeard;
  if (copy.jobOpen) {
    SharedPrinterTable::CopyText(state->documentText, std::size(state->documentText), copy.document,
                                 SharedPrinterSlot::kDocumentChars);
    state->documentName = state->documentText;
    state->pageCount = copy.pageCount;
  } else {
    state->documentName = nullptr;
    state->pageCount = 0;
  }
  switch (query) {
    case kQueryProgress: state->bandPosition = copy.progress; break;
    case kQueryHead:
    case kQueryWalk:
      state->eventType = copy.headType;
      state->eventError = copy.headError;
      break;
    case kQueryBlockMessage: {
      std::memset(state->blockMessage, 0, sizeof state->blockMessage);
      const size_t n = strnlen(copy.blockMessage, std::min(sizeof copy.blockMessage, sizeof state->blockMessage - 1));
      std::memcpy(state->blockMessage, copy.blockMessage, n);
      break;
    }
    case kQueryCancel: state->jobOpen = 0; break;
    default: break;
  }
  return true;
}

void VirtualPrinter::PublishJobStart(const DeviceContext* context) {
  const int32_t mode = context && context->driverMode == kFrontEnd ? kFrontEnd : kBackEnd;
  WithSlot([&](SharedPrinterTable& t, SharedPrinterSlot* s) {
    s->jobPid = win::CurrentProcessId();
    t.SetCancel(s, mode, kRunning);
    s->ringStart = s->ringCount = 0;
  });
  SyncShared(true);
}

void VirtualPrinter::PublishJobEnd() {
  {
    std::lock_guard<std::mutex> hold(syncLock_);
    lastSync_ = 0;
  }
  SyncShared(true);
  WithSlot([&](SharedPrinterTable&, SharedPrinterSlot* s) {
    if (s->jobPid == win::CurrentProcessId()) ClearJob(s);
  });
}
