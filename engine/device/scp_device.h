#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "engine/device/page_format.h"
#include "engine/device/print_mode_table.h"
#include "engine/device/scp_protocol.h"
#include "engine/device/store_layout.h"
#include "engine/device/sweep_mode.h"
#include "engine/ioman_base.h"
#include "engine/prncore_api.h"

class RasterSweeper;

enum : int32_t {
  kSCPBlockOptionNoLink = -1212,      // the link offers no protocol for it
  kSCPBlockOptionNotWriteOnly = -1213,  // only write-only links take block options
};

// Option words of a page start: 0 from the page set-up, 2 from the
// alignment pages.
enum : uint32_t { kPageOptionNormal = 0, kPageOptionAlignment = 2 };

// Picks the protocol for the link, owns the print-mode table and the raster
// sweeper, tracks job and page state and turns page events into commands.
class PRNCORE_API SCPJobController {
 public:
  // `status` gets 1 when the link offers a protocol, else 0 (the device is
  // then unusable).
  SCPJobController(IOManBase* io, int32_t* status);
  ~SCPJobController();
  SCPJobController(const SCPJobController&) = delete;
  SCPJobController& operator=(const SCPJobController&) = delete;

  int32_t StartJob();
  int32_t EndJob();
  int32_t StartPage(const SCPPageFormat& format, int32_t media_class, int32_t quality, int32_t one_pass,
                    uint32_t option);
  int32_t EndPage();
  int32_t SetGraphicsMode(const RasterFormat& mode);
  // 0, or the failure that ended the page's rows: a row that could not be
  // stored aborts the page, and every later row and the page end answer
  // that failure until the next page.
  int32_t SendRow(std::span<const RowSlot> slots, int32_t one_pass);
  int32_t BlankRows(uint32_t count, int32_t one_pass);
  void AbortPage();
  int32_t SetBlockOption(uint8_t option);
  int32_t SetMaintenanceLevel(uint32_t level);
  void SetAlignment(int32_t flag, int8_t horizontal, int8_t vertical);
  int32_t GetPageAlignment(uint8_t alignment[2]);
  uint32_t GetBufferSizeK();
  int32_t GetDeviceInfo(uint32_t info[10]);
  void SetProgress(uint32_t value);
  int32_t Echo(uint32_t count, const uint8_t* bytes, uint32_t byte_count);
  uint32_t WatchStatusBits(uint32_t mask1, uint32_t mask2);
  uint32_t UnwatchStatusBits(uint32_t mask1, uint32_t mask2);
  void SetStatusCallback(SCPStatusCallback callback, void* context);

  SCPProtocol* protocol() const { return protocol_.get(); }
  RasterSweeper* sweeper() const { return sweeper_.get(); }
  PrintModeTable& table() { return table_; }
  bool job_open() const { return job_open_ != 0; }
  bool page_open() const { return page_open_ != 0; }
  bool aborted() const { return aborted_ != 0; }
  bool banner() const { return banner_ != 0; }

 private:
  bool WriteOnly() const;
  int32_t RowStatus(int32_t status);

  // The sweeper goes before the protocol it uses.
  std::unique_ptr<SCPProtocol> protocol_;
  PrintModeTable table_;
  std::unique_ptr<RasterSweeper> sweeper_;
  int32_t job_open_ = 0;
  int32_t page_open_ = 0;
  int32_t mode_set_ = 0;
  int32_t aborted_ = 0;
  int32_t banner_ = 0;
  int32_t page_failure_ = 0;  // the store's failure that ended this page
  IOManBase* io_ = nullptr;
};

// The handle the encapsulator holds: every request goes to its controller.
class PRNCORE_API SCPDevice {
 public:
  // The two middle values are not used. `status` gets 1 when the device is
  // usable.
  SCPDevice(IOManBase* io, uint32_t unused1, uint32_t unused2, int32_t* status);
  virtual ~SCPDevice();
  SCPDevice(const SCPDevice&) = delete;
  SCPDevice& operator=(const SCPDevice&) = delete;

  // The printer's status words; nothing calls it.
  virtual int32_t QueryStatus(uint32_t status[3]);

  int32_t StartJob() { return controller_->StartJob(); }
  int32_t EndJob() { return controller_->EndJob(); }
  int32_t StartPage(const SCPPageFormat& format, int32_t media_class, int32_t quality, int32_t one_pass,
                    uint32_t option) {
    return controller_->StartPage(format, media_class, quality, one_pass, option);
  }
  int32_t EndPage() { return controller_->EndPage(); }
  // The 16-byte mode record: format code (0 black, 1 colour, 2 both), the
  // black and the colour resolutions and depth codes.
  int32_t SetGraphicsMode(const RasterFormat& mode) { return controller_->SetGraphicsMode(mode); }
  int32_t SendRow(std::span<const RowSlot> slots, int32_t one_pass) { return controller_->SendRow(slots, one_pass); }
  int32_t BlankRows(uint32_t count, int32_t one_pass) { return controller_->BlankRows(count, one_pass); }
  void AbortPage() { controller_->AbortPage(); }
  int32_t SetBlockOption(uint8_t option) { return controller_->SetBlockOption(option); }
  int32_t SetMaintenanceLevel(uint32_t level) { return controller_->SetMaintenanceLevel(level); }
  void SetAlignment(int32_t flag, int8_t horizontal, int8_t vertical) {
    controller_->SetAlignment(flag, horizontal, vertical);
  }
  int32_t GetPageAlignment(uint8_t alignment[2]) { return controller_->GetPageAlignment(alignment); }
  uint32_t GetBufferSizeK() { return controller_->GetBufferSizeK(); }
  int32_t GetDeviceInfo(uint32_t info[10]) { return controller_->GetDeviceInfo(info); }
  void SetProgress(uint32_t value) { controller_->SetProgress(value); }
  int32_t Echo(uint32_t count, const uint8_t* bytes, uint32_t byte_count) {
    return controller_->Echo(count, bytes, byte_count);
  }
  uint32_t WatchStatusBits(uint32_t mask1, uint32_t mask2) { return controller_->WatchStatusBits(mask1, mask2); }
  uint32_t UnwatchStatusBits(uint32_t mask1, uint32_t mask2) { return controller_->UnwatchStatusBits(mask1, mask2); }
  void SetStatusCallback(SCPStatusCallback callback, void* context) {
    controller_->SetStatusCallback(callback, context);
  }

  SCPJobController* controller() const { return controller_.get(); }

 private:
  std::unique_ptr<SCPJobController> controller_;
};
