/*
 * Puts a type and length header before each outgoing buffer and pushes both through the data path.
 * Data goes through WriteFrame, while SendCommand writes its header and payload itself; both end
 * in WriteAll, which repeats path writes until the bytes are taken or a status stops it. The
 * atomic abort mark is set by Abort or by a path write that answers kIOCancelled, and stays set
 * until the next OpenPath. The context given to the constructor or OpenPath accompanies each path
 * write.
 */
#include "engine/ioman.h"

#include <new>

#include "engine/frame.h"
#include "engine/port_type.h"
#include "engine/stream_path.h"
#include "monitor/vp_cap.h"
#include "platform/win/message_box.h"

namespace {

// Marks a command under way on this thread. The guard is per thread so that
// jobs printing on other threads never lose their commands, and it is taken
// back on every return.
thread_local bool t_sending_command = false;

// The destructor clears the mark without restoring an earlier value, so a guard may only be made
// after the mark was found clear; a nested one would end the outer command's protection.
class SendingGuard {
 public:
  SendingGuard() { t_sending_command = true; }
  ~SendingGuard() { t_sending_command = false; }
  SendingGuard(const SendingGuard&) = delete;
  SendingGuard& operator=(const SendingGuard&) = delete;
};

void ShowInternalBox(const char16_t* text, const char16_t* caption) { win::ShowMessageBox(0, text, caption, win::kMbOk); }

}  // namespace

IOManBase::~IOManBase() = default;

// Each step runs only if the one before succeeded. A failure still leaves a constructed object, so
// the caller has to look at `success`; without an open path the write methods answer kIONoPath.
IOMan::IOMan(const char16_t* printer_name, const char16_t* port, VPCapabilities* capabilities, EventList* events,
             bool* success, DeviceContext* context)
    : frame_buffer_(new (std::nothrow) uint8_t[kIOProducerBufferSize]), context_(context) {
  // The path is the same whatever these say; a printer without them is not
  // served.
  bool ok = frame_buffer_ != nullptr && capabilities != nullptr && port != nullptr;
  DataCommPathData data{};
  uint32_t reserved = 0, network = 0, file = 0;
  if (ok) ok = capabilities->GetDataCommPathData(&data) >= 0;
  if (ok) ok = GetPrinterPathAttributes(printer_name, port, &reserved, &network, &file) >= 0;
  if (ok) ok = CreateAndOpenStreamPath(context, &path_, port, capabilities, events, printer_name) >= 0;
  if (success != nullptr) *success = ok;
}

IOMan::IOMan(std::unique_ptr<DataCommPath> path, DeviceContext* context, bool* success)
    : path_(std::move(path)), frame_buffer_(new (std::nothrow) uint8_t[kIOProducerBufferSize]), context_(context) {
  bool ok = frame_buffer_ != nullptr && path_ != nullptr;
  if (ok && !path_->IsPathOpen()) ok = path_->Open() >= 0;
  if (success != nullptr) *success = ok;
}

IOMan::~IOMan() {
  if (path_ != nullptr && path_->IsPathOpen()) {
    const int32_t status = path_->Close();
    if (status < 0) path_->ProcessGRV(status);
  }
}

bool IOMan::PathUsable() const { return path_ != nullptr && path_->IsPathOpen(); }

// The abort mark is cleared even when there is no path, and a path that is already open is not
// opened again.
int32_t IOMan::OpenPath(DeviceContext* context) {
  context_ = context;
  aborted_.store(0, std::memory_order_release);
  if (path_ == nullptr) return kIONoPath;
  return path_->IsPathOpen() ? kIOOk : path_->Open();
}

// The path object is kept, so OpenPath can open it again. A failed close is only returned here,
// whereas the destructor also passes it to ProcessGRV.
int32_t IOMan::ClosePath() {
  context_ = nullptr;
  if (path_ == nullptr || !path_->IsPathOpen()) return kIOOk;
  return path_->Close();
}

// The path may take less than it is offered: of 10 bytes it takes 4, and the next write offers the
// 6 from offset 4. `written` is set on failure too, to the bytes taken so far.
int32_t IOMan::WriteAll(const uint8_t* data, uint32_t count, uint32_t* written, bool abortable) {
  uint32_t done = 0;
  int32_t status = kIOOk;
  while (done < count) {
    if (abortable && IsAborted()) {
      status = kIOCancelled;
      break;
    }
    uint32_t taken = 0;
    status = path_->Write(context_, data + done, count - done, &taken);
    // Keeps the cancellation beyond this call, so later abortable sends stop before they reach the
    // path.
    if (status == kIOCancelled) aborted_.store(1, std::memory_order_release);
    if (status != kIOOk) break;
    // A path that takes nothing would be asked again forever.
    if (taken == 0) {
      status = kIOCommandFailed;
      break;
    }
    // Capped at what was offered: with 8 of 10 bytes done, a reported 5 adds only 2. Otherwise
    // `done` could pass `count`.
    done += taken < count - done ? taken : count - done;
  }
  *written = done;
  return status;
}

int32_t IOMan::WriteHeader(uint8_t type, uint32_t length, bool abortable) {
  uint8_t header[kFrameHeaderSize];
  // The cast keeps 16 bits, so callers must check the length first; 65536 would be announced as 0.
  EncodeFrameHeader(header, type, static_cast<uint16_t>(length));
  uint32_t written = 0;
  return WriteAll(header, kFrameHeaderSize, &written, abortable);
}

// Once its header is out a frame is always completed: a frame cut short would
// make the printer read the frames after it as its payload.
int32_t IOMan::WriteFrame(uint8_t type, const uint8_t* data, uint32_t count, bool abortable) {
  const int32_t status = WriteHeader(type, count, abortable);
  if (status != kIOOk || count == 0) return status;
  uint32_t written = 0;
  return WriteAll(data, count, &written, false);
}

int32_t IOMan::WriteData(const void* data, uint32_t count) {
  if (!PathUsable()) return kIONoPath;
  if (count > kIOMaxFramePayload || (data == nullptr && count != 0)) return kIOBadCount;
  return WriteFrame(kFrameData, static_cast<const uint8_t*>(data), count, false);
}

int32_t IOMan::SendDataAbortable(const void* data, uint32_t count) {
  if (!PathUsable()) return kIONoPath;
  if (count > kIOMaxFramePayload || (data == nullptr && count != 0)) return kIOBadCount;
  if (IsAborted()) return kIOCancelled;
  const int32_t status = WriteFrame(kFrameData, static_cast<const uint8_t*>(data), count, true);
  // An abort that arrives during the payload lets the frame finish, yet the answer is still
  // kIOCancelled.
  return IsAborted() ? kIOCancelled : status;
}

int32_t IOMan::WriteFromProducer(IOProducer producer, void* context) {
  if (!PathUsable()) return kIONoPath;
  // Nothing is pulled from the producer in either case, and the answer is still success.
  if (IsAborted() || producer == nullptr) return kIOOk;
  int32_t status = kIOOk;
  for (;;) {
    uint32_t count = 0;
    int32_t done = 0;
    producer(context, frame_buffer_.get(), kIOProducerBufferSize, &count, nullptr, &done);
    if (count > kIOProducerBufferSize) {
      status = kIOBadCount;
      break;
    }
    status = WriteFrame(kFrameData, frame_buffer_.get(), count, false);
    // `done` is tested after the write, so the last chunk is sent as well. A producer of 20000
    // bytes that fills the buffer makes frames of 8192, 8192 and 3616.
    if (status != kIOOk || done == 1) break;
  }
  return status;
}

int32_t IOMan::SendCommandWithReply(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t* reply_length) {
  if (reply_length != nullptr) *reply_length = 0;
  ShowInternalBox(u"with reply case", u"IOMan SendCommand");
  return kIOCommandFailed;
}

int32_t IOMan::QueryPenType(uint32_t pen, uint32_t* answer) {
  return path_ != nullptr ? path_->QueryPenType(context_, pen, answer) : kDCPNoPenQuery;
}

int32_t IOMan::SendCommand(const uint8_t* packet, uint32_t length) {
  // Tested before the path, so a nested command is answered kIOOk even when the path is closed.
  if (t_sending_command) return kIOOk;
  SendingGuard guard;
  if (!PathUsable()) return kIONoPath;
  if (length > kIOMaxFramePayload || (packet == nullptr && length != 0)) return kIOBadCount;
  if (WriteHeader(kFrameCommand, length, false) != kIOOk) return kIOCommandFailed;
  uint32_t written = 0;
  const int32_t status = WriteAll(packet, length, &written, false);
  // The guard is still held while the box is up, so a command sent from this thread meanwhile is
  // dropped.
  if (written != length) ShowInternalBox(u"Unexpected length", u"IOMan SendCommand");
  return status;
}

int32_t IOMan::SetStatusCallback(IOStatusCallback callback, void* context) {
  status_callback_ = callback;
  status_context_ = context;
  return kIOOk;
}

// Forgotten, not kept: its context is usually deleted right after.
int32_t IOMan::ClearStatusCallback() {
  status_callback_ = nullptr;
  status_context_ = nullptr;
  return kIOOk;
}

void IOMan::Abort() { aborted_.store(1, std::memory_order_release); }

void IOMan::IODisconnectDetected() {
  if (status_callback_ != nullptr) status_callback_(status_context_, nullptr, 0, 0x8000000, 0);
}

int32_t IOMan::DoWork() {
  ShowInternalBox(u"invalid case", u"IOMan DoWork");
  return kIOOk;
}
