// The SCP back end's printer control, status query, prompt waits and
// resource streams.
#include <cstdio>
#include <cstring>

#include "engine/bidi.h"
#include "engine/datacomm_path.h"
#include "engine/cancel_state.h"
#include "engine/device/message_pump.h"
#include "engine/device/resource_data.h"
#include "engine/device/scp_device.h"
#include "engine/device/scpdencp.h"
#include "engine/devstate.h"
#include "engine/engine_status.h"
#include "engine/ioman.h"
#include "engine/printer_caps.h"
#include "engine/vp_api.h"
#include "platform/win/clock.h"
#include "platform/win/window_post.h"

namespace {

constexpr EVENT_TYPE kEventPageDone = 5;
constexpr uint32_t kShownOnce = 2;      // third value: leaves the list once reported
constexpr uint32_t kUntilAnswered = 3;  // third value: leaves the list once answered
constexpr uint32_t kMsgMonitorStop = 1031;  // WM_USER + 7
constexpr uint32_t kAnswerCancel = 7;
constexpr int32_t kNoIO = -16;
constexpr uint32_t kStreamPiece = 4096;
constexpr uint32_t kProgressFull = 3000;

// Pens of the first page's check.
constexpr uint32_t kPenNeedColour = 20;
constexpr uint32_t kPenNeedPhoto = 21;
constexpr uint32_t kPenNoAnswer = 23;
constexpr EVENT_TYPE kEventColourPenIn = 44;

}  // namespace

// --- Status query --------------------------------------------------------

int32_t SCPEncapsulator::EventWalk(_devstate* state) {
  std::lock_guard<std::recursive_mutex> lock(EventLock());
  int32_t status = Events().AckNotification();
  if (status < 0) return status;
  for (;;) {
    EVENT_TYPE type = 0;
    uint32_t value3 = 0, error = 0;
    status = Events().PeekTopEvent(&type, &value3, &error);
    if (status < 0) return status;
    if (type == 0) {
      state->eventType = 0;
      state->eventError = 0;
      return 0;
    }
    state->eventType = type;
    state->eventError = error;
    if (type == 21 || type == 22) VPUpdateCISAlignPens(PrinterName(), PortName(), 0);
    const bool removed = value3 == kShownOnce;
    if (removed) Events().DeleteEvent(type);
    if (type != kEventPageDone) return 0;
    uint16_t pending = pendingPages_.load();
    if (pending > 0) {
      while (!pendingPages_.compare_exchange_weak(pending, static_cast<uint16_t>(pending - 1)) && pending > 0) {
      }
      if (!jobActive_.load() && pendingPages_.load() == 0) {
        // The status monitor stops tracking the job.
        const uint32_t window = static_cast<uint32_t>(eventWindow_);
        if (win::IsWindowHandle(window)) win::PostWindowMessage(window, kMsgMonitorStop, 0, 0);
        state->jobOpen = 0;
      }
      return 0;
    }
    // A head that stays would be found again for ever.
    if (!removed) return 0;
  }
}

int32_t SCPEncapsulator::FindState(_devstate* state, uint32_t, uint32_t query) {
  if (!state) return -4;
  wait_.NoteQuery();
  // Read before the events: a printer heard now has its events in already.
  state->printerHeard = PrinterHeard() ? 1 : 0;
  state->valid = 1;
  state->cleared = 0;
  state->remote = localPort_.load() ? 0 : 1;
  int32_t status = 0;
  switch (query) {
    case 1: state->bandPosition = static_cast<uint16_t>(bandPosition_ * 300); break;
    case 2:
      if (deliveryEnabled_.load()) status = EventWalk(state);
      break;
    case 3: state->query3 = 0; break;
    case 4: state->text[0] = 0; break;
    case 5: state->query5 = 0; break;
    case 6: state->query6 = 0; break;
    case 7:
    case 8:
    case 9: {
      std::lock_guard<std::recursive_mutex> lock(EventLock());
      EVENT_TYPE awaited = 0;
      if (wait_.Awaited(&awaited)) {
        EVENT_TYPE head = 0;
        uint32_t value3 = 0, error = 0;
        if (Events().PeekTopEvent(&head, &value3, &error) >= 0 && head == awaited) wait_.Answer(query);
      }
      EVENT_TYPE type = state->eventType;
      if (type >= 1 && type <= 63) {
        uint32_t value3 = 0, error = 0;
        if (Events().FindEvent(&type, &value3, &error) >= 0 && type != 0 && value3 == kUntilAnswered)
          Events().DeleteEvent(type);
      }
      if (query == kAnswerCancel) {
        state->jobOpen = 0;
        jobActive_.store(0);
      }
      break;
    }
    case 11: status = EventWalk(state); break;
    case 18: state->deviceId[0] = 0; break;
    case 19: {
      std::lock_guard<std::mutex> lock(blockLock_);
      std::memset(state->blockMessage, 0, sizeof state->blockMessage);
      std::memcpy(state->blockMessage, blockMessage_, strnlen(blockMessage_, sizeof blockMessage_));
      break;
    }
    case 20: state->jobId[0] = 0; break;
    case 21: state->jobUser[0] = 0; break;
    default: break;
  }
  return status;
}

// --- Prompt waits and the pen check --------------------------------------

bool SCPEncapsulator::MonitorListening() const {
  const DEWindow window = eventWindow_.load();
  return (window != 0 && win::IsWindowHandle(static_cast<uint32_t>(window))) || wait_.MonitorHeard();
}

// Only the status monitor answers a prompt. With no monitor listening the
// prompt goes unanswered at once and the job goes on; a monitor that falls
// silent ends the wait the same way (EventWait).
int32_t SCPEncapsulator::AwaitAnswer(DeviceContext* context, EVENT_TYPE event) {
  if (!MonitorListening()) return kVPErrNoAnswer;
  return wait_.Await(context, event);
}

// The pen the printer holds: 23 (no answer) with pen queries off or a path
// that cannot ask; *single then says that asking again would not help.
uint32_t SCPEncapsulator::InstalledPen(uint32_t needed, bool queries_on, bool* single) {
  *single = true;
  if (!queries_on || !io_) return kPenNoAnswer;
  uint32_t answer = kPenNoAnswer;
  const int32_t status = io_->QueryPenType(needed, &answer);
  if (status == kDCPNoPenQuery || status < 0) return kPenNoAnswer;
  *single = false;
  return answer;
}

int32_t SCPEncapsulator::PenCheck(DeviceContext* context, PUBLICPAGEDATA* page) {
  firstPagePending_ = 0;
  BASICINFO basic{};
  int32_t status = caps_ ? caps_->GetBasicInfo(&basic) : -4;
  if (status < 0) return status;
  int32_t queries = 0;
  if (!localPort_.load() || basic.word2 != 2 || PenQueriesEnabled(&queries) < 0) return 0;

  // The pages of an earlier job leave the printer first; only the status
  // monitor sees them go, so without one there is nothing to wait for.
  while (pendingPages_.load() > 0 && MonitorListening()) {
    if (TlxYield(context, 20, 0) < 0) return 0;
    PumpMessages(kPumpRemove);
    win::Sleep(EventWait::kPollMs);
  }

  const uint32_t needed = page && page->modeSelector == kPenNeedColour ? kPenNeedColour : kPenNeedPhoto;
  for (;;) {
    bool single = true;
    const uint32_t installed = InstalledPen(needed, queries != 0, &single);
    if (installed == kPenNeedPhoto) AddEvent(kEventColourPenIn);
    if (installed == needed) return 0;
    EVENT_TYPE prompt = 0;
    if (installed == kPenNoAnswer)
      prompt = needed == kPenNeedColour ? 45 : 46;
    else
      prompt = needed == kPenNeedColour ? 33 : 34;
    status = AddEvent(prompt);
    if (status < 0) return status;
    const int32_t answer = AwaitAnswer(context, prompt);
    DeleteEvent(prompt);
    TlxYield(context, 20, 0);
    if (answer == static_cast<int32_t>(kAnswerCancel)) {
      if (context)
        TlxSetCancelState(context->modelName, context->outputPort, static_cast<int32_t>(context->driverMode), 1);
      return -6;
    }
    // Asked again only after the user's answer, and only when the printer
    // can tell.
    if (single || (answer != 8 && answer != 9)) return 0;
  }
}

// --- Information ---------------------------------------------------------

int32_t SCPEncapsulator::GetFwVersion(char* text) {
  if (!text) return -4;
  std::strcpy(text, "0.0");
  if (!TakeIO()) return kNoIO;
  uint32_t info[10] = {};
  const int32_t status = device_->GetDeviceInfo(info);
  std::snprintf(text, 16, "%lx.%1x", static_cast<unsigned long>((info[1] >> 16) & 0xFF),
                static_cast<unsigned>((info[1] >> 8) & 0xFF));
  FreeIO();
  return status;
}

uint32_t SCPEncapsulator::GetBufferSize(uint32_t* out) {
  if (!TakeIO()) return 0;
  const uint32_t size = device_->GetBufferSizeK() * 1000;
  FreeIO();
  if (out) *out = size;
  return size;
}

int32_t SCPEncapsulator::EchoData(const uint8_t* bytes, uint32_t count) {
  if (!TakeIO()) return kNoIO;
  const int32_t status = device_->Echo(count, bytes, count);
  FreeIO();
  return status;
}

// --- Resource streams ----------------------------------------------------

int32_t SCPEncapsulator::SendResourceStream(uint32_t resource, uint32_t, const char16_t* module_file) {
  std::vector<uint8_t> stream;
  const int32_t found = LoadBackEndResource(module_file, kResPrinterData, resource, &stream);
  if (found < 0) return found;
  return SendStream(stream);
}

int32_t SCPEncapsulator::SendStream(const std::vector<uint8_t>& stream) {
  const uint32_t size = static_cast<uint32_t>(stream.size());
  uint32_t sent = 0;
  int32_t status = 0;
  while (size - sent >= kStreamPiece) {
    if (device_) device_->SetProgress(static_cast<uint32_t>(uint64_t{sent} * kProgressFull / size));
    PumpMessages(kPumpRemove);
    status = ReceiveRaw(nullptr, stream.data() + sent, kStreamPiece);
    if (status < 0) return status;
    sent += kStreamPiece;
  }
  if (device_) device_->SetProgress(kProgressFull);
  status = ReceiveRaw(nullptr, stream.data() + sent, size - sent);
  if (device_) device_->SetProgress(0);
  return status < 0 ? status : 0;
}

// --- Printer control -----------------------------------------------------

// The answer is the second stream's: the level and the second stream are
// sent whether the first went out or not. A printer that cannot be reached
// answers -16, so that the status monitor stops the sequence instead of
// walking the user through steps that never reached the printer.
int32_t SCPEncapsulator::MaintenanceSequence(uint32_t level, uint32_t value, const char16_t* module_file) {
  if (!TakeIO()) return kNoIO;
  io_->OpenPath(nullptr);
  device_->StartJob();
  SendResourceStream(value, 0, module_file);
  device_->SetMaintenanceLevel(level);
  const int32_t second = SendResourceStream(value + 1, 0, module_file);
  device_->EndJob();
  io_->ClosePath();
  FreeIO();
  return second;
}

// A canned page that could not be sent (its stream missing or refused) is
// reported, not answered 0: nothing was printed.
int32_t SCPEncapsulator::CannedPage(uint32_t value, const char16_t* module_file) {
  // A page the model lacks makes no job at all.
  std::vector<uint8_t> stream;
  const int32_t found = LoadBackEndResource(module_file, kResPrinterData, value, &stream);
  if (found < 0) return found;
  if (!TakeIO()) return kNoIO;
  io_->OpenPath(nullptr);
  device_->StartJob();
  const int32_t sent = SendStream(stream);
  device_->EndJob();
  io_->ClosePath();
  FreeIO();
  return sent < 0 ? sent : 0;
}

int32_t SCPEncapsulator::SetAlignmentControl(uint32_t value) {
  if (!TakeIO()) return kNoIO;
  device_->SetAlignment(0, static_cast<int8_t>(value & 0xFF), static_cast<int8_t>((value >> 16) & 0xFF));
  FreeIO();
  return 0;
}

int32_t SCPEncapsulator::ControlPrinter(uint32_t letter, uint32_t value, const char16_t*, const char16_t* text) {
  switch (letter) {
    case 'n': return MaintenanceSequence(1, value, text);
    case 'e': return MaintenanceSequence(2, value, text);
    case 'f': return MaintenanceSequence(3, value, text);
    case 'j':
    case 'r': return CannedPage(value, text);
    case 'm': pendingPages_.fetch_add(1); return 0;
    case 'o': return AddEvent(kEventPageDone);
    case 's':
    case '{': return SetAlignmentControl(value);
    case 'v':
    case '|': {
      const int32_t mode = letter == 'v' ? 0 : 1;
      if (value == '}') return AlignmentPage(1, mode, text);
      if (value == '~') return AlignmentPage(2, mode, text);
      return 0;
    }
    case '}': jobActive_.store(1); return 0;
    case '~': jobActive_.store(0); return 0;
    default: return 0;
  }
}
