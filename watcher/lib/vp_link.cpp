/*
 * Forwards the status monitor's requests to one engine printer, which the constructor looks up by
 * port, model and printer name and which is held by a reference until the destructor. Calls
 * through that printer check Valid() first, while Busy and UpdateAlignPens reach the engine by the
 * stored names alone. trapsEnabled_ remembers the last successful switch, so repeated enabling or
 * disabling does not reach the engine.
 */
#include "watcher/lib/vp_link.h"

#include "engine/common/model_name.h"
#include "engine/vp.h"
#include "engine/vp_api.h"
#include "watcher/lib/printer_context.h"

VirtualPrinterLink::VirtualPrinterLink(PrinterContext* context, PORTTYPE port_type, const char16_t* port,
                                       const char16_t* printer, uint32_t value, int32_t* status)
    : network_(port_type == kPortNetwork), value_(value), portType_(port_type), context_(context) {
  CopyBounded(port_, port);
  CopyBounded(printerName_, printer);
  ModelNameOfPrinter(printerName_, model_, sizeof model_);
  model_[63] = 0;
  int32_t result = kNoStatusPort;
  if (port_type == kPortParallel || port_type == kPortNetwork) {
    uint32_t entry = 0;
    VirtualPrinter* found = nullptr;
    result = VPGetPointer(port_, port_, model_, printerName_, &found, &entry);
    if (result == 0 && found) {
      printer_ = found;
      printer_->IncrementReferenceCount();
    } else if (result == 0) {
      // Success without a printer becomes -2, so a status of 0 means one was attached. Valid()
      // asks for more: the model and port must not be empty either.
      result = kNotValid;
    }
  }
  if (status) *status = result;
}

VirtualPrinterLink::~VirtualPrinterLink() {
  // Tests printer_ and not Valid(), since a printer attached with an empty model still holds a
  // reference to give back.
  if (!printer_) return;
  printer_->DecrementReferenceCount();
  VPDestroy(printer_);
  printer_ = nullptr;
}

int32_t VirtualPrinterLink::EnableTraps(uint32_t window, uint32_t message) {
  if (!Valid()) return kNotValid;
  if (trapsEnabled_) return 0;
  const int32_t status = printer_->EnableTraps(window, message);
  // Message 0 is how DisableTraps switches traps off, so enabling with 0 leaves the flag off.
  if (status == 0) trapsEnabled_ = message != 0;
  return status;
}

int32_t VirtualPrinterLink::DisableTraps(uint32_t window) {
  if (!Valid()) return kNotValid;
  if (!trapsEnabled_) return 0;
  const int32_t status = printer_->EnableTraps(window, 0);
  if (status == 0) trapsEnabled_ = 0;
  return status;
}

int32_t VirtualPrinterLink::FindState(_devstate* state, uint32_t window, uint32_t query) {
  if (!Valid()) return kNotValid;
  if (!state) return kNotValid;
  state->remote = network_;
  const int32_t result = printer_->FindState(state, window, query);
  // The filter runs whatever the engine answered, and result is returned unchanged. Type 62 keeps
  // its type and loses only its code; 0x221B0052 with shown221B set loses both.
  if (state->eventType == kStateErrorText) {
    state->eventError = 0;
  } else if (state->eventError == kShownOnce && context_ && context_->shown221B) {
    state->eventType = 0;
    state->eventError = 0;
  }
  return result;
}

int32_t VirtualPrinterLink::Control(uint32_t code, uint32_t value, const char16_t* resource_file) {
  if (!Valid()) return kNotValid;
  return printer_->ControlPrinter(code, value, resource_file);
}

int32_t VirtualPrinterLink::Busy() const { return VPIsVPBusy(port_, model_); }

int32_t VirtualPrinterLink::UpdateAlignPens(uint16_t value) const {
  return VPUpdateCISAlignPens(printerName_, port_, value);
}

int32_t VirtualPrinterLink::AddEvent(EVENT_TYPE event) {
  return Valid() ? printer_->AddEvent(event) : kNotValid;
}

int32_t VirtualPrinterLink::DeleteEvent(EVENT_TYPE event) {
  return Valid() ? printer_->DeleteEvent(event) : kNotValid;
}

int32_t VirtualPrinterLink::ClearEventList() { return Valid() ? printer_->ClearEventList() : kNotValid; }

int32_t VirtualPrinterLink::SupportsTamber() { return Valid() ? printer_->IsSupportedByTamber() : 0; }
