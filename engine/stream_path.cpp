#include "engine/stream_path.h"

#include <cstring>
#include <new>

#include "engine/bidi.h"
#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "engine/playback_state.h"
#include "engine/port_type.h"
#include "monitor/vp_cap.h"
#include "platform/win/clock.h"

namespace {

// The spooler printer handle of the job the context stands for; null
// without a job.
spl::HANDLE JobPrinterHandle(DeviceContext* context) {
  if (context == nullptr || context->sizeMark != kDCStoredSize || context->playbackState == nullptr) return nullptr;
  return static_cast<const PlaybackStateHead*>(context->playbackState)->printer;
}

// The job's cancellation check after a spooler write.
int32_t JobYield(DeviceContext* context) { return TlxYield(context, 16, 0) == kDCPCancelled ? kDCPCancelled : kDCPOk; }

// A failed spooler write ends the job as a cancellation does, and so does a
// spooler library that failed (-8).
bool EndsTheJob(int32_t status) { return status == kDCPCancelled || status == kDCPWriteFailed || status == -8; }

// How long a printer may hold the job (out of paper, jammed, ...) before
// the write fails: a person has that long to see to it.
constexpr uint64_t kHoldLimitMs = 30 * 60 * 1000;

}  // namespace

StreamPath::StreamPath(spl::HANDLE job_printer, EventList* events, int32_t* status, const char16_t* printer_name)
    : DataCommPath(job_printer, events, status, printer_name) {
  if (status != nullptr && *status < 0) return;
  buffer_.reset(new (std::nothrow) uint8_t[kBufferSize]);
  if (buffer_ == nullptr && status != nullptr) *status = kDCPNoMemory;
}

StreamPath::~StreamPath() = default;

int32_t StreamPath::Open() {
  if (IsPathOpen()) return kDCPOk;
  flushed_ = fill_ = 0;
  asked_ = faultShown_ = false;
  const int32_t status = buffer_ != nullptr ? Connect() : kDCPNoMemory;
  if (status < 0)
    AbortPath();
  else
    SetPathOpen(true);
  return status;
}

int32_t StreamPath::Close() {
  const int32_t flushed = flushed_ < fill_ ? WriteBuffer(nullptr) : kDCPOk;
  const int32_t disconnected = Disconnect();
  SetPathOpen(false);
  return flushed != kDCPOk ? flushed : disconnected;
}

int32_t StreamPath::ReadData(void*, uint32_t, uint32_t* count) {
  if (count != nullptr) *count = 0;
  return kDCPOk;
}

int32_t StreamPath::WriteTaken(DeviceContext* context, const uint8_t* data, uint32_t count, uint32_t* done) {
  // Both count only time in which the path was there to see the printer
  // take something: a stop of this process is not the printer's.
  win::WaitedTime holding, quiet;  // since the first try; since it last showed a fault
  for (;;) {
    const int32_t status = WriteRaw(data, count, done);
    if (status != kDCPOk) return status;
    if (*done != 0) {
      // The printer took the job's first bytes, or took more while it last
      // showed a fault (it went on after a hold): what it says now is its
      // state with them, a fault it met with them or the fault gone. Until
      // it is first asked, the job's state is nobody's word on the printer.
      if (faultShown_ || !asked_) faultShown_ = ReportPrinterStatus();
      asked_ = true;
      return kDCPOk;
    }
    if (holding.Look() > kHoldLimitMs) return kDCPOk;
    // The spooler took nothing: a printer that holds the job says why, and
    // the job waits for it while it can be cancelled. One that takes nothing
    // and shows no fault (drying a page, busy a while, stopped, or a fault
    // that cleared between the write and the question) is waited for as
    // long as the port's write time-out; then the job is given up, and the
    // spooler told that it timed out.
    if (ReportPrinterStatus()) {
      faultShown_ = true;
      quiet.Restart();
    } else if (quiet.Look() >= WriteTimeoutMs()) {
      GiveUpTimedOut();
      return kDCPOk;
    }
    if (JobYield(context) == kDCPCancelled) return kDCPCancelled;
  }
}

int32_t StreamPath::WriteBuffer(DeviceContext* context) {
  while (flushed_ < fill_) {
    uint32_t done = 0;
    int32_t status = WriteTaken(context, buffer_.get() + flushed_, fill_ - flushed_, &done);
    if (status != kDCPOk) return status;
    // A spooler that takes nothing would be asked forever.
    if (done == 0) {
      ProcessEvent(kEventWriteFailed);
      return kDCPWriteFailed;
    }
    flushed_ = static_cast<uint16_t>(flushed_ + (done < uint32_t(fill_ - flushed_) ? done : fill_ - flushed_));
    status = JobYield(context);
    if (status == kDCPCancelled) return status;
  }
  flushed_ = fill_ = 0;
  return kDCPOk;
}

int32_t StreamPath::Write(DeviceContext* context, const uint8_t* data, uint32_t count, uint32_t* written) {
  *written = 0;
  if (count == 0) return kDCPOk;
  if (!IsConnected()) return kDCPNotConnected;
  uint32_t taken = 0;
  int32_t status = kDCPOk;
  if (count > kBufferSize - fill_) status = WriteBuffer(context);
  if (status == kDCPOk) {
    if (count > kBufferSize - fill_) {
      status = WriteTaken(context, data, count, &taken);
      // As in a flush: nothing taken is a failed write. Answered as taking
      // nothing, it would leave a frame cut short on the printer while the
      // job went on.
      if (status == kDCPOk && taken == 0) {
        ProcessEvent(kEventWriteFailed);
        status = kDCPWriteFailed;
      }
      if (status == kDCPOk && JobYield(context) == kDCPCancelled) status = kDCPCancelled;
    } else {
      std::memcpy(buffer_.get() + fill_, data, count);
      fill_ = static_cast<uint16_t>(fill_ + count);
      taken = count;
    }
  }
  if (EndsTheJob(status)) {
    AbortPath();
    return kDCPCancelled;
  }
  if (status == kDCPOk) *written = taken;
  return status;
}

int32_t StreamPath::Flush(DeviceContext* context) {
  if (!IsConnected()) return kDCPNotConnected;
  const int32_t status = WriteBuffer(context);
  if (status == kDCPCancelled) AbortPath();
  return status;
}

void StreamPath::AbortPath() {
  DataCommPath::AbortPath();
  flushed_ = fill_ = 0;
}

int32_t CreateAndOpenStreamPath(DeviceContext* context, std::unique_ptr<DataCommPath>* path, const char16_t* port,
                                VPCapabilities* capabilities, EventList* events, const char16_t* printer_name) {
  if (path == nullptr) return -4;
  path->reset();
  if (capabilities == nullptr || port == nullptr) return -4;
  // The path is the same whatever these say; a printer without them is not
  // served.
  DataCommPathData data{};
  int32_t status = capabilities->GetDataCommPathData(&data);
  if (status < 0) return status;
  char16_t model[128] = {};
  if (capabilities->GetRealName(model, 128) >= 0) BidiEnabled(model, port);
  char16_t friendly[260] = {};
  capabilities->GetFriendlyName(friendly, 260);
  uint32_t reserved = 0, network = 0, file = 0;
  status = GetPrinterPathAttributes(friendly, port, &reserved, &network, &file);
  if (status < 0) return status;

  auto* made = new (std::nothrow) StreamPath(JobPrinterHandle(context), events, &status, printer_name);
  if (made == nullptr) return kDCPNoMemory;
  path->reset(made);
  if (status < 0) return status;
  return made->Open();
}
