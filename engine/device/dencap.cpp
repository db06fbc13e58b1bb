/*
 * Supplies the shared base of a printer back end: it keeps the port, printer and model names, an
 * option value and the job text, and passes event calls to an event list it owns. A derived back
 * end constructs it with the printer's capabilities and overrides the operations it supports.
 * Those it leaves alone do nothing and answer 0.
 */
#include "engine/device/dencap.h"

#include <cstring>

#include "engine/printer_caps.h"

namespace {

// Cuts the text to size - 1 characters and always terminates it; null gives an empty name.
void CopyName(char16_t* field, size_t size, const char16_t* text) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < size; ++i) field[i] = text[i];
  field[i] = 0;
}

}  // namespace

DeviceEncapsulator::DeviceEncapsulator() : events_(std::make_unique<EventList>(nullptr)) {}

DeviceEncapsulator::DeviceEncapsulator(PrinterCaps* caps, const char16_t* port, const char16_t* printer,
                                       int32_t* status)
    : events_(std::make_unique<EventList>(caps ? caps->Object() : nullptr)) {
  // Null caps give -4. The event list exists even on failure, and any non-negative answer is
  // reported as 0.
  int32_t result = caps ? caps->GetRealName(model_, 128) : -4;
  if (result >= 0) {
    CopyName(port_, 128, port);
    CopyName(printer_, 260, printer);
    result = 0;
  } else {
    model_[0] = 0;
  }
  if (status) *status = result;
}

// The event list goes first: it frees its queued events.
DeviceEncapsulator::~DeviceEncapsulator() { events_.reset(); }

// The list holds its lock for each of these.
int32_t DeviceEncapsulator::AddEvent(EVENT_TYPE event) { return events_->AddEvent(event); }
int32_t DeviceEncapsulator::DeleteEvent(EVENT_TYPE event) { return events_->DeleteEvent(event); }
int32_t DeviceEncapsulator::ClearEventList() { return events_->Clear(); }

int32_t DeviceEncapsulator::SetEncapsulatorOptions(uint32_t value) {
  if (value >= 256) return kDEErrOptions;
  options_ = value;
  return 0;
}

int32_t DeviceEncapsulator::PickAndKick(DeviceContext*) { return 0; }
// To a caller, 0 means no I/O was opened, so there is no use for FreeIO to give back.
int32_t DeviceEncapsulator::UseIO(uint32_t, DeviceContext*) { return 0; }
void DeviceEncapsulator::FreeIO() {}
uint16_t DeviceEncapsulator::GetIOUseCount() { return 0; }
int32_t DeviceEncapsulator::GetFwVersion(char*) { return 0; }
uint32_t DeviceEncapsulator::GetBufferSize(uint32_t*) { return 0; }
int32_t DeviceEncapsulator::SendData(const uint8_t*, uint32_t) { return 0; }
int32_t DeviceEncapsulator::EchoData(const uint8_t*, uint32_t) { return 0; }
int32_t DeviceEncapsulator::PageScanComplete(DeviceContext*, PUBLICPAGEDATA*) { return 0; }

// Clearing first leaves a terminator after the at most 255 bytes copied. It also means text must
// not point into JobInfo(), which would already be empty.
void DeviceEncapsulator::SetJobInfo(const char* text) {
  ClearJobInfo();
  if (text) std::memcpy(jobInfo_, text, strnlen(text, sizeof jobInfo_ - 1));
}

void DeviceEncapsulator::ClearJobInfo() { std::memset(jobInfo_, 0, sizeof jobInfo_); }

void DeviceEncapsulator::PeekHead(EVENT_TYPE* type, uint32_t* error) {
  *type = 0;
  *error = 0;
  if (!events_) return;
  uint32_t value3 = 0;
  // A failed peek may have written one of the outputs, so both are zeroed again.
  if (events_->PeekTopEvent(type, &value3, error) < 0) *type = 0, *error = 0;
}
