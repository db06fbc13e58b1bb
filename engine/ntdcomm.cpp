/*
 * Sends print data to the spooler through a printer handle, either the caller's or one opened here
 * with its own raw document, and reports trouble as events on a shared list. The path tracks one
 * raised event at a time: ProcessEvent replaces it with one of higher priority, and ClearEvent
 * takes it off. Status and time-out queries use the same handle.
 */
#include "engine/datacomm_path.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/event_list.h"
#include "monitor/tlx_error.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"

namespace {

int32_t LogBindingFailure(int line) {
  TlxLogInternalError(kDCPNoSpooler, u"ntdcomm", static_cast<uint16_t>(line));
  return kDCPNoSpooler;
}

}  // namespace

DataCommPath::DataCommPath(EventList* events) : events_(events) {}

DataCommPath::DataCommPath(spl::HANDLE job_printer, EventList* events, int32_t* status, const char16_t* printer_name)
    : printer_(job_printer), events_(events) {
  int32_t result = kDCPOk;
  // A handle passed in stays the caller's: the own_ flags are set only when the printer is opened
  // here, and the destructor acts on them alone.
  if (printer_ == nullptr) {
    spl::HANDLE printer = nullptr;
    if (printer_name == nullptr || !spl::OpenPrinterW(printer_name, &printer, nullptr)) {
      result = LogBindingFailure(__LINE__);
    } else {
      spl::DOC_INFO_1W document{u"Pen Services", u"", u"RAW"};
      if (spl::StartDocPrinterW(printer, 1, reinterpret_cast<const uint8_t*>(&document)) == 0) {
        // printer_ is still null here and own_printer_ unset, so the destructor would not close
        // this handle.
        spl::ClosePrinter(printer);
        result = LogBindingFailure(__LINE__);
      } else {
        printer_ = printer;
        own_printer_ = true;
        own_document_ = true;
      }
    }
  }
  if (status != nullptr) *status = result;
}

DataCommPath::~DataCommPath() {
  // The document is ended first because that needs the handle still open.
  if (own_document_) spl::EndDocPrinter(printer_);
  if (own_printer_) spl::ClosePrinter(printer_);
}

void DataCommPath::AbortPath() {
  // The job can no longer print whole: the spooler is told, so that its end
  // is a failure and the printer gets nothing more of it.
  if (printer_ != nullptr && !aborted_) spl::AbortPrinter(printer_);
  aborted_ = true;
}

void DataCommPath::GiveUpTimedOut() {
  if (printer_ != nullptr && !aborted_) spl::AbortPrinterWithError(printer_, spl::ERROR_TIMEOUT);
}

int32_t DataCommPath::RegisterStatusWindow(uint32_t) { return kDCPNoSpooler; }

int32_t DataCommPath::QueryPenType(DeviceContext*, uint32_t, uint32_t*) { return kDCPNoPenQuery; }

// The comparison, the removal and the addition hold together under the
// list's lock.
int32_t DataCommPath::ProcessEvent(EVENT_TYPE type) {
  // Recorded even when there is no list or the event is not raised.
  last_event_ = type;
  if (events_ == nullptr) return kDCPOk;
  std::lock_guard<std::recursive_mutex> hold(events_->Lock());
  const EVENT_TYPE raised = raised_event_.load();
  bool higher = false;
  int32_t status = events_->ComparePriority(type, raised, &higher);
  // An event of no higher priority leaves the raised one standing.
  if (status < 0 || !higher) return status;
  if (raised != 0) events_->DeleteEvent(raised);
  status = events_->AddEvent(type);
  // The old event is already gone, so a failed addition leaves nothing raised and ClearEvent has
  // nothing to delete.
  raised_event_ = status >= 0 ? type : 0;
  return status;
}

int32_t DataCommPath::ClearEvent() {
  last_event_ = 0;
  if (events_ == nullptr) return kDCPOk;
  std::lock_guard<std::recursive_mutex> hold(events_->Lock());
  // Taking the value and zeroing it in one step means a second call finds no event to delete.
  const EVENT_TYPE raised = raised_event_.exchange(0);
  return raised != 0 ? events_->DeleteEvent(raised) : kDCPOk;
}

int32_t DataCommPath::Connect() {
  connected_ = true;
  return kDCPOk;
}

int32_t DataCommPath::Disconnect() {
  connected_ = false;
  return kDCPOk;
}

int32_t DataCommPath::WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written) {
  *written = 0;
  // The spooler's count goes to the caller on success; after a failure the caller sees 0.
  uint32_t done = 0;
  if (spl::WritePrinter(printer_, data, count, &done)) {
    *written = done;
    return kDCPOk;
  }
  // Read straight after the failed write, before another system call can replace it.
  const uint32_t error = spl::GetLastError();
  // Cancelled in the spooler: nothing was written, and the job ends.
  if (error == spl::ERROR_OPERATION_ABORTED || error == spl::ERROR_CANCELLED) return kDCPCancelled;
  ProcessEvent(kEventWriteFailed);
  return kDCPWriteFailed;
}

namespace {

// A ready printer's raw status: pens aligned (bit 12) and state 1 in the
// top byte of the second value.
constexpr uint32_t kReadyRaw1 = 0x00001000, kReadyRaw2 = 0x01000000;

// The printer's raw status values from its device ID's status field
// "VSTATUS:$<status 1>,<status 2>,...", each eight hexadecimal digits;
// false when there is none.
bool StatusField(std::string_view id, uint32_t* raw1, uint32_t* raw2) {
  constexpr std::string_view kField = "VSTATUS:$";
  const size_t at = id.find(kField);
  // The 17 characters are two groups of eight digits and the comma between them.
  if (at == std::string_view::npos || id.size() - at < kField.size() + 17 || id[at + kField.size() + 8] != ',')
    return false;
  // Parsing must stop exactly at the end of the eight digits; a character that is not hexadecimal
  // stops it earlier and fails the field.
  auto hex = [](std::string_view digits, uint32_t* value) {
    return std::from_chars(digits.data(), digits.data() + digits.size(), *value, 16).ptr ==
           digits.data() + digits.size();
  };
  return hex(id.substr(at + kField.size(), 8), raw1) && hex(id.substr(at + kField.size() + 9, 8), raw2);
}

}  // namespace

bool DataCommPath::ReportPrinterStatus() {
  char id[1024];
  uint32_t got = 0;
  if (!spl::ReadPrinter(printer_, id, sizeof id, &got)) return false;
  // These values are told when the ID has no status field; the result says whether one was read.
  uint32_t raw1 = kReadyRaw1, raw2 = kReadyRaw2;
  const bool fault = StatusField(std::string_view(id, got), &raw1, &raw2);
  TellStatus(raw1, raw2);
  return fault;
}

uint32_t DataCommPath::WriteTimeoutMs() {
  if (write_timeout_ms_ != 0) return write_timeout_ms_;
  // Stored before the query, so each early return gives the default and later calls do not ask the
  // printer again.
  write_timeout_ms_ = kDefaultWriteTimeoutMs;
  uint32_t needed = 0;
  // The first call passes no buffer to learn the size, so failing with ERROR_INSUFFICIENT_BUFFER
  // is the expected course.
  if (printer_ == nullptr || spl::GetPrinterW(printer_, 5, nullptr, 0, &needed) ||
      spl::GetLastError() != spl::ERROR_INSUFFICIENT_BUFFER || needed < sizeof(spl::PRINTER_INFO_5W))
    return write_timeout_ms_;
  // Eight-byte elements align the buffer for the structure, rounded up: 50 needed bytes take 7
  // elements, 56 bytes.
  std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  if (!spl::GetPrinterW(printer_, 5, bytes, static_cast<uint32_t>(buffer.size() * sizeof(uint64_t)), &needed))
    return write_timeout_ms_;
  spl::PRINTER_INFO_5W info;
  std::memcpy(&info, bytes, sizeof info);
  // No time-out at all would be a wait without a bound: the default holds.
  if (info.TransmissionRetryTimeout != 0) write_timeout_ms_ = info.TransmissionRetryTimeout;
  return write_timeout_ms_;
}

void DataCommPath::ProcessGRV(int32_t status) {
  // A quiet close leaves a raised event alone, while a status that matches none of the tests
  // clears it.
  if (status == kDCPPortInUse)
    ProcessEvent(kEventPortInUse);
  else if (status == kDCPQuietClose)
    return;
  else if (status >= kDCPNotOpen && status <= kDCPEndFailed)
    ProcessEvent(kEventCloseFailed);
  else
    ClearEvent();
}
