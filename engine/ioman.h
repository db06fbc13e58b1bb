#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/datacomm_path.h"
#include "engine/ioman_base.h"
#include "engine/prncore_api.h"

struct DeviceContext;
class EventList;
class VPCapabilities;

// The engine's I/O channel: frames every buffer and hands it to the job's
// data path. Write-only: it carries no replies and no status reports. One
// IOMan and its path serve one job or one printer-control sequence.
class PRNCORE_API IOMan : public IOManBase {
 public:
  // Makes and opens the stream path of the job of `context` (without a
  // context: a document of its own on the printer) for the printer's port,
  // capability object and event list. `success` (when given) tells whether
  // the channel is usable.
  IOMan(const char16_t* printer_name, const char16_t* port, VPCapabilities* capabilities, EventList* events,
        bool* success, DeviceContext* context);
  // Takes a data path made elsewhere and opens it when it is not open yet.
  IOMan(std::unique_ptr<DataCommPath> path, DeviceContext* context, bool* success);
  // Closes the path when it is still open; a failed close raises its device
  // event through the path.
  ~IOMan() override;
  IOMan(const IOMan&) = delete;
  IOMan& operator=(const IOMan&) = delete;

  int32_t WriteData(const void* data, uint32_t count) override;
  int32_t WriteFromProducer(IOProducer producer, void* context) override;
  // Refused: this channel carries nothing back.
  int32_t SendCommandWithReply(const uint8_t* packet, uint32_t length, uint8_t* reply, uint32_t reply_capacity,
                               uint32_t* reply_length) override;
  // A command sent while another is being sent further up the same thread
  // (a window procedure run by a wait) is dropped and answered 0.
  int32_t SendCommand(const uint8_t* packet, uint32_t length) override;
  int32_t SetStatusCallback(IOStatusCallback callback, void* context) override;
  int32_t ClearStatusCallback() override;
  void Abort() override;
  int32_t SupportsReplies() override { return 0; }
  int32_t IsWriteOnly() override { return 1; }
  int32_t SupportsStatusReports() override { return 0; }
  int32_t IsWritePending() override { return 0; }

  // Bracket each job or control sequence. OpenPath clears the abort mark.
  int32_t OpenPath(DeviceContext* context);
  int32_t ClosePath();
  // As WriteData, but gives up between path writes once the channel is
  // aborted, answering -6.
  int32_t SendDataAbortable(const void* data, uint32_t count);
  int32_t CheckAsynch() { return IsWritePending(); }
  // The pen the printer holds, asked through the path for the job's
  // context; -1115 where the path cannot ask.
  int32_t QueryPenType(uint32_t pen, uint32_t* answer);
  // Tells the status callback that the printer went away.
  void IODisconnectDetected();
  int32_t DoWork();

  bool IsAborted() const { return aborted_.load(std::memory_order_acquire) != 0; }
  // Where the path sends the status of a printer that holds the job.
  void SetPrinterStatusSink(DataCommPath::StatusSink sink) {
    if (path_) path_->SetStatusSink(std::move(sink));
  }

 private:
  bool PathUsable() const;
  // Writes all `count` bytes through the path, one path write after the
  // other; `abortable` stops between writes once the channel is aborted.
  int32_t WriteAll(const uint8_t* data, uint32_t count, uint32_t* written, bool abortable);
  int32_t WriteHeader(uint8_t type, uint32_t length, bool abortable);
  int32_t WriteFrame(uint8_t type, const uint8_t* data, uint32_t count, bool abortable);

  std::atomic<int32_t> aborted_{0};
  std::unique_ptr<DataCommPath> path_;
  IOStatusCallback status_callback_ = nullptr;
  void* status_context_ = nullptr;
  std::unique_ptr<uint8_t[]> frame_buffer_;
  DeviceContext* context_ = nullptr;
};
