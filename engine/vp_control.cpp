// The status monitor's and the control programs' side of a virtual printer:
// almost everything goes to a slot of the device encapsulator.
#include "comsvc/cs_string.h"
#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "engine/devstate.h"
#include "engine/engine_status.h"
#include "engine/virtual_printer.h"
#include "engine/shared_printer_state.h"

namespace {

// The event type under which the status monitor's trap window registers.
constexpr EVENT_TYPE kTrapEvent = 64;
// The status monitor's request to cancel the running job.
constexpr uint32_t kQueryCancel = 7;

// Runs f on the encapsulator: its answer, or -906 without one.
template <class F>
int32_t Forward(const std::shared_ptr<DeviceEncapsulator>& enc, F f) {
  // Every status of f is passed on unchanged, so a caller can tell -906 from the encapsulator's
  // own failures only if the encapsulator does not use that value itself.
  return enc ? f(*enc) : kVPErrNoEncapsulator;
}

}  // namespace

// The printer supplies its own port_, so the caller cannot direct the command to another port.
int32_t VirtualPrinter::ControlPrinter(uint32_t code, uint32_t value, const char16_t* text) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.ControlPrinter(code, value, port_, text); });
}

int32_t VirtualPrinter::RegisterEventMessage(EVENT_TYPE event, DEWindow window, uint32_t message) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.RegisterEventMessage(event, window, message); });
}

int32_t VirtualPrinter::UnregisterEventMessage(EVENT_TYPE event, DEWindow window) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.UnregisterEventMessage(event, window); });
}

int32_t VirtualPrinter::SetEventClientHwnd(DEWindow window) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.SetEventClientHwnd(window); });
}

int32_t VirtualPrinter::DevInstall(const char16_t* a, const char16_t* b, const char16_t* c) {
  // Set before the encapsulator is looked for, so the mark stays even when the answer is -906.
  installed_.store(1);
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.DevInstall(a, b, c); });
}

int32_t VirtualPrinter::UseIO() {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.UseIO(0, nullptr); });
}

// There is no status to give back: without an encapsulator nothing happens, where UseIO would
// answer -906.
void VirtualPrinter::FreeIO() {
  if (std::shared_ptr<DeviceEncapsulator> enc = Encapsulator()) enc->FreeIO();
}

uint16_t VirtualPrinter::GetIOUseCount() {
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  // A missing encapsulator counts as 0 uses. The unsigned result could not carry -906, which would
  // read as 64630.
  return enc ? enc->GetIOUseCount() : 0;
}

int32_t VirtualPrinter::GetFwVersion(char* text) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.GetFwVersion(text); });
}

uint32_t VirtualPrinter::GetBufferSize(uint32_t* out) {
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  // Without an encapsulator the answer is 0 and *out is not written.
  return enc ? enc->GetBufferSize(out) : 0;
}

int32_t VirtualPrinter::SendData(const uint8_t* bytes, uint32_t count) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.SendData(bytes, count); });
}

int32_t VirtualPrinter::EchoData(const uint8_t* bytes, uint32_t count) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.EchoData(bytes, count); });
}

int32_t VirtualPrinter::SetEncapsulatorOptions(uint32_t value) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.SetEncapsulatorOptions(value); });
}

int32_t VirtualPrinter::PickAndKick(DeviceContext* context) {
  const int32_t status = Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.PickAndKick(context); });
  // Only -906 gets through. Another failure of the encapsulator, say -4, is answered as 0.
  return status == kVPErrNoEncapsulator ? status : kEngOk;
}

int32_t VirtualPrinter::SendBlockCommand(DeviceContext* context, uint32_t code, uint32_t value) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.SendBlockCommand(context, code, value); });
}

int32_t VirtualPrinter::GetBlockMessage(char* text) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.GetBlockMessage(text); });
}

int32_t VirtualPrinter::SetBlockMessage(const char* text) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.SetBlockMessage(text); });
}

int32_t VirtualPrinter::AddEvent(EVENT_TYPE event) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.AddEvent(event); });
}

int32_t VirtualPrinter::DeleteEvent(EVENT_TYPE event) {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.DeleteEvent(event); });
}

int32_t VirtualPrinter::ClearEventList() {
  return Forward(Encapsulator(), [&](DeviceEncapsulator& e) { return e.ClearEventList(); });
}

int32_t VirtualPrinter::IsSupportedByTamber() {
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  return enc ? enc->IsSupportedByTamber() : 0;
}

int32_t VirtualPrinter::SetJobInfo(const char* text) {
  // A missing encapsulator is no error here, unlike for the block message: the text is dropped and
  // the answer is still 0.
  if (std::shared_ptr<DeviceEncapsulator> enc = Encapsulator()) enc->SetJobInfo(text);
  return kEngOk;
}

int32_t VirtualPrinter::ClearJobInfo() {
  if (std::shared_ptr<DeviceEncapsulator> enc = Encapsulator()) enc->ClearJobInfo();
  return kEngOk;
}

// Message 0 takes the window's trap registration away; any other value registers the window to
// receive that message.
int32_t VirtualPrinter::EnableTraps(DEWindow window, uint32_t message) {
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  if (!enc) return kVPErrNoEncapsulator;
  int32_t status = 0;
  {
    // Held over the registration and the fields that record it, so other code taking syncLock_
    // sees both change together.
    std::lock_guard<std::mutex> hold(syncLock_);
    if (message == 0) {
      status = enc->UnregisterEventMessage(kTrapEvent, window);
      trapWindow_.store(0);
    } else {
      // Called before the registration, and only when traps are being turned on.
      Set1284Defaults(port_);
      status = enc->RegisterEventMessage(kTrapEvent, window, message);
      trapWindow_.store(window);
    }
    // After turning off, this still holds the window passed in while trapWindow_ is 0; it is the
    // applied message of 0 that tells the traps are off.
    appliedTrapWindow_ = static_cast<uint32_t>(window);
    appliedTrapMessage_ = message;
  }
  // A job of another process posts its traps to the window too.
  WithSlot([&](SharedPrinterTable&, SharedPrinterSlot* s) {
    // syncLock_ is already released here. A message of 0 is written to the slot as well, so
    // turning off reaches the shared state.
    s->trapWindow = static_cast<uint32_t>(window);
    s->trapMessage = message;
  });
  return status;
}

int32_t VirtualPrinter::FindState(_devstate* state, uint32_t value, uint32_t query) {
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  // Tested before the state, so a null state without an encapsulator answers -906 and not -4.
  if (!enc) return kVPErrNoEncapsulator;
  if (!state) return kEngBadArg;
  int32_t elsewhere = 0;
  // When this returns true its answer is final: neither the job fields below nor the cancel
  // request is handled here.
  if (FindStateElsewhere(state, value, query, &elsewhere)) return elsewhere;
  bool open = false;
  {
    // One hold of jobLock_ makes the handle, document name and page count describe the same job;
    // it is let go before the encapsulator is asked.
    std::lock_guard<std::mutex> hold(jobLock_);
    open = jobHandle_.load() != 0;
    if (open) {
      state->jobOpen = 1;
      CSiStrncpy(state->documentText, documentName_, 64);
      // Points at the state's own text and not at documentName_, so the caller can read it after
      // the lock is gone.
      state->documentName = state->documentText;
      state->pageCount = pageCount_.load();
    } else {
      state->documentName = nullptr;
      state->pageCount = 0;
    }
  }
  const int32_t status = enc->FindState(state, value, query);
  // Query 7 cancels only if a job was open when jobLock_ was held, and does so whatever status the
  // encapsulator gave.
  if (query == kQueryCancel && open) TlxSetCancelState(model_, port_, kBackEnd, kCancelled);
  return status;
}
