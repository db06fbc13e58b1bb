#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "engine/device/column_encoder.h"
#include "engine/device/page_format.h"
#include "engine/device/scp_packet.h"
#include "engine/device/sweep_item.h"
#include "engine/ioman_base.h"
#include "engine/prncore_api.h"

class PenLayout;
class RasterStore;
class SCPProtocol;
class SweepPacingEstimator;
class SweepRecord;
class SweepSender;

// Counts the black ink of a sweep's first column, window by window, for the
// dry wait after dense black sweeps.
class PRNCORE_API InkMonitor {
 public:
  static constexpr uint32_t kWindowWidth = 152;

  // Starts a sweep: `window_columns` columns per window.
  void StartSweep(uint32_t window_columns);
  // One column of column 1, guard bytes included.
  void CountColumn(const uint8_t* bytes, uint32_t count);
  // A black-only sweep's bits since the previous one, and a new count.
  uint32_t TakeBlackOnlyBits();
  void CountBlackOnlySweep() { ++black_only_sweeps_; }

  uint32_t peak() const { return peak_; }
  uint32_t total() const { return total_; }
  uint32_t black_only_sweeps() const { return black_only_sweeps_; }

 private:
  uint32_t window_dots_ = 0;
  uint32_t black_only_sweeps_ = 0;
  uint32_t total_ = 0;  // since the last black-only sweep's wait
  uint32_t peak_ = 0;   // largest window x 2
  uint32_t window_columns_ = 1;
  uint32_t columns_ = 0;
};

// One page's sweep traffic: queues the sweeps of the page's machine, streams
// each sweep's columns through the I/O channel's producer path, then sends
// its print-sweep command (which previews the next sweep), and brackets the
// page with paper moves. Single thread; with a channel that has writes
// pending it pumps the thread's messages while it waits.
class PRNCORE_API SweepSender {
 public:
  struct Setup {
    RasterStore* store = nullptr;
    PenLayout* layout = nullptr;
    SCPProtocol* protocol = nullptr;
    IOManBase* io = nullptr;
    SweepPacingEstimator* estimator = nullptr;  // may be null
    SCPPageFormat format;
    int32_t media_class = 0;
    int32_t quality = 0;
    uint16_t x_resolution = 600;
  };

  explicit SweepSender(const Setup& setup);
  virtual ~SweepSender();
  SweepSender(const SweepSender&) = delete;
  SweepSender& operator=(const SweepSender&) = delete;

  // 1 when nothing is queued afterwards, else 0.
  virtual int32_t AddSweep(std::unique_ptr<SweepRecord> record);
  // The producer of the sweep data (see MoreSweepData).
  virtual void Produce(uint8_t* buffer, uint32_t size, uint32_t* written, int32_t* done, IOContinuation* next);
  virtual void PageStart(int32_t media_class);
  virtual void PageEnd();
  virtual void Abort();

  // The scheduler's steps that the continuations name.
  void StartSend();
  void FinishSweep();

  // The printer's buffer in bytes (from the protocol at construction).
  void SetPrinterBufferSize(uint32_t bytes) { buffer_size_ = bytes; }
  uint32_t printer_buffer_size() const { return buffer_size_; }
  uint32_t move_value() const { return move_value_; }
  uint16_t move_distance() const { return move_distance_; }
  uint16_t end_distance() const { return end_distance_; }
  size_t queued_items() const { return queue_.size(); }
  uint16_t queued_sweeps() const { return queued_sweeps_; }
  bool aborted() const { return aborted_ != 0; }

 private:
  void Enqueue(std::unique_ptr<SweepRecord> record);
  void DropFinishedLeading();
  void DropEmptyBehindHead();
  SweepItem* Head() const { return queue_.empty() ? nullptr : queue_.front().get(); }
  bool HeadIsSweep() const;
  void StartWrite();
  bool WritePending() const;
  // Fills the command of the head against the item after it.
  void PrepareCommand(SweepItem& current);
  void ComputeDelay(SweepItem& current, SweepItem* next);
  uint32_t WaitAfter(const SweepItem& item);
  void ApplyMaintenanceRule(const SweepItem& item);
  // Takes the overflowing head out and queues its halves; false when the
  // buffer may go.
  bool CheckBuffer(SweepItem& item, uint32_t* written);
  void PaperMove(uint8_t kind);
  void SendPacket(int32_t built, const SCPPacket& packet);

  RasterStore* store_;
  PenLayout* layout_;
  SCPProtocol* protocol_;
  IOManBase* io_;
  SweepPacingEstimator* estimator_;
  SCPPageFormat format_;
  int32_t media_class_;
  int32_t quality_;
  uint16_t x_resolution_;

  std::deque<std::unique_ptr<SweepItem>> queue_;
  ColumnEncoder encoder_;
  InkMonitor monitor_;
  std::array<uint8_t, 160> column_{};
  std::array<uint8_t, kSCPSweepBufferSize> packet_{};

  int32_t start_needed_ = 1;
  uint32_t colour_sweeps_ = 0;
  int32_t aborted_ = 0;
  uint16_t queued_sweeps_ = 0;
  uint16_t last_command_ = 0;  // 384, or the kind of the last paper move
  int32_t data_complete_ = 0;
  int32_t pacing_started_ = 0;
  int32_t last_position_ = 0;
  uint32_t move_value_ = 1;
  uint16_t move_distance_ = 1800;
  uint16_t end_distance_ = 1500;
  int32_t page_ended_ = 0;
  uint32_t buffer_size_ = 0;
};

// The producer contract of IOManBase::WriteFromProducer; the context is the
// sender. MoreSweepData names SendPrintSweepCommand as continuation when
// asked, then produces the next piece of the head sweep's data.
PRNCORE_API void MoreSweepData(void* context, uint8_t* buffer, uint32_t size, uint32_t* written,
                               IOContinuation* next, int32_t* done);
// One zero byte; names FinishSendPrintSweepCommand when asked.
PRNCORE_API void HackData(void* context, uint8_t* buffer, uint32_t size, uint32_t* written, IOContinuation* next,
                          int32_t* done);
PRNCORE_API void SendPrintSweepCommand(void* context, uint8_t* buffer, uint32_t size);
PRNCORE_API void FinishSendPrintSweepCommand(void* context, uint8_t* buffer, uint32_t size);
