#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/dev_cont.h"
#include "engine/device/dencap.h"
#include "engine/device/event_wait.h"
#include "engine/device/store_layout.h"
#include "engine/prncore_api.h"

class IOMan;
class PrinterCaps;
class SCPDevice;
class StatusEventReporter;
struct RasterFormat;
struct SCPPageFormat;

// An open job whose I/O cannot be opened (the data-path band).
constexpr int32_t kDEErrNoIO = -1102;

// Frames longer than this are refused by ReceiveRaw: the system's frames
// carry at most 8,192 payload bytes.
constexpr uint32_t kRawFrameBufferSize = 8200;

// The SCP back end behind a virtual printer: job, page and row events become
// SCP commands and sweeps through one SCPDevice on the engine's I/O manager,
// which exists from the first UseIO to the last FreeIO. Printer control, the
// status query and resource streams run on the same objects.
//
// A job runs on one thread. The status monitor's FindState and the control
// calls may come from another thread or, re-entrantly, from a window
// procedure that a wait dispatches; what they share with the job is the
// event list (under the base's lock) and a few atomic counters.
class PRNCORE_API SCPEncapsulator : public DeviceEncapsulator {
 public:
  SCPEncapsulator(PrinterCaps* caps, const char16_t* port, const char16_t* printer, int32_t* status);
  ~SCPEncapsulator() override;
  SCPEncapsulator(const SCPEncapsulator&) = delete;
  SCPEncapsulator& operator=(const SCPEncapsulator&) = delete;

  int32_t OpenJob(DeviceContext* context) override;
  int32_t CloseJob(DeviceContext* context, int32_t abort) override;
  int32_t ReservedOpA() override { return 0; }
  int32_t AdvanceRows(DeviceContext* context, int32_t mode, int32_t distance) override;
  int32_t SetPageFormat(DeviceContext* context, PUBLICPAGEDATA* page, uint16_t x_res, uint16_t y_res,
                        uint32_t page_value) override;
  int32_t FinishPageData(DeviceContext* context) override;
  int32_t TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page) override;
  int32_t SetGraphicsMode(DeviceContext* context, PUBLICPAGEDATA* page, const uint8_t* mode,
                          uint32_t reserved) override;
  int32_t StartRasterRow(DeviceContext* context, uint16_t planes, uint16_t first_colour_row, int16_t* row_value,
                         uint32_t row_flags) override;
  int32_t SendRasterPlane(DeviceContext* context, const uint8_t* bytes, uint32_t count, uint32_t dirty,
                          uint16_t plane) override;
  int32_t ReservedOpB(uint32_t, uint32_t, uint32_t) override { return 0; }
  int32_t ReceiveText(DeviceContext*, const DETextPlacement&) override { return 0; }
  int32_t SendBlockCommand(DeviceContext* context, uint32_t code, uint32_t value) override;
  int32_t GetBlockMessage(char* text) override;
  int32_t SetBlockMessage(const char* text) override;
  int32_t RegisterEventMessage(EVENT_TYPE event, DEWindow window, uint32_t message) override;
  int32_t UnregisterEventMessage(EVENT_TYPE event, DEWindow window) override;
  int32_t ReceiveRaw(DeviceContext* context, const uint8_t* bytes, uint32_t count) override;
  int32_t FindState(_devstate* state, uint32_t value, uint32_t query) override;
  int32_t ControlPrinter(uint32_t letter, uint32_t value, const char16_t* port, const char16_t* text) override;
  int32_t SetEventClientHwnd(DEWindow window) override;
  int32_t StartPage(DeviceContext* context, PUBLICPAGEDATA* page, uint32_t value) override;
  int32_t EndPage(DeviceContext* context) override;
  int32_t SetBandPosition(DeviceContext* context, uint32_t position) override;
  int32_t DevInstall(const char16_t*, const char16_t*, const char16_t*) override { return 0; }
  int32_t PrepareOpenJob() override;
  int32_t FinishOpenJob() override;
  int32_t PickAndKick(DeviceContext* context) override;
  int32_t UseIO(uint32_t mode, DeviceContext* context) override;
  void FreeIO() override;
  uint16_t GetIOUseCount() override { return static_cast<uint16_t>(useCount_.load()); }
  int32_t GetFwVersion(char* text) override;
  uint32_t GetBufferSize(uint32_t* out) override;
  int32_t SendData(const uint8_t* bytes, uint32_t count) override;
  int32_t EchoData(const uint8_t* bytes, uint32_t count) override;
  int32_t PageScanComplete(DeviceContext*, PUBLICPAGEDATA*) override { return 0; }
  int32_t IsSupportedByTamber() override { return 0; }
  // resource: the id of the first resource of type 276; module_file: the
  // printer-resource module's file name, read as data only.
  int32_t SendResourceStream(uint32_t resource, uint32_t value, const char16_t* module_file) override;

  // For tests and the control sequences: the objects of the open I/O.
  IOMan* IO() const { return io_; }
  SCPDevice* Device() const { return device_; }
  uint16_t PendingPages() const { return pendingPages_.load(); }
  // The open job's printer has said how it is since the job opened: the
  // events are what it said, not what nobody has asked yet. False between
  // jobs.
  bool PrinterHeard() const { return jobOpen_.load() != 0 && printerHeard_.load(std::memory_order_acquire) != 0; }
  bool JobActive() const { return jobActive_.load() != 0; }
  uint16_t RowResolution() const { return rowResolution_; }
  EventWait& Wait() { return wait_; }

 protected:
  // The I/O manager that a first UseIO opens: the engine's channel to the
  // port (`ok` tells whether it is usable). Tests give one of their own.
  virtual IOMan* CreateIO(const char16_t* port, DeviceContext* context, bool* ok);

 private:
  // The status monitor's answer (7, 8, 9) to event, 0 when the job was
  // cancelled meanwhile, -905 when no monitor listens or none answered in
  // time.
  int32_t AwaitAnswer(DeviceContext* context, EVENT_TYPE event);
  // A status monitor has shown itself: a live registered window, or a state
  // query lately.
  bool MonitorListening() const;
  uint32_t InstalledPen(uint32_t needed, bool queries_on, bool* single);
  // The first page's pen check; -6 when the monitor cancelled the job.
  int32_t PenCheck(DeviceContext* context, PUBLICPAGEDATA* page);
  int32_t EventWalk(_devstate* state);
  int32_t SendFrame(const uint8_t* frame, uint32_t length);
  void ReleaseRawBuffer();
  void ClearBlockMessage();
  int32_t MaintenanceSequence(uint32_t level, uint32_t value, const char16_t* module_file);
  int32_t CannedPage(uint32_t value, const char16_t* module_file);
  // Sends a printer-data stream in pieces, with the progress before each.
  int32_t SendStream(const std::vector<uint8_t>& stream);
  int32_t SetAlignmentControl(uint32_t value);
  // The first (which 1) or second pen-alignment page, drawn here; glyphs
  // from the printer-resource module or RESPACK.
  int32_t AlignmentPage(uint32_t which, int32_t mode, const char16_t* module_file);
  // The bracket of every control sequence: 0 with the I/O taken, or the
  // refusal.
  bool TakeIO();
  void DeleteIOObjects();
  // The raw status values the printer gave the data path (a ready
  // printer's, or a held job's fault): converted by the protocol, they
  // become device events, and the printer counts as heard.
  void PrinterStatus(uint32_t raw1, uint32_t raw2);
  bool IsAborted() const;

  IOMan* io_ = nullptr;
  SCPDevice* device_ = nullptr;
  StatusEventReporter* reporter_ = nullptr;
  PrinterCaps* caps_ = nullptr;
  EncapsulatorData encapData_{};
  uint32_t modeSent_ = 0;
  uint32_t formatDone_ = 0;
  uint8_t lastMode_[50] = {};
  // ReceiveRaw's reassembly of a frame split across calls.
  std::unique_ptr<uint8_t[]> raw_;
  uint32_t rawFilled_ = 0;
  uint32_t rawExpected_ = 0;
  bool rawHeaderComplete_ = false;
  RowSlot planes_[12] = {};
  int16_t lastPlane_ = -1;
  uint32_t rowFlags_ = 0;
  int32_t onePass_ = 0;
  std::atomic<uint16_t> pendingPages_{0};
  std::atomic<uint32_t> jobActive_{0};
  std::atomic<uint32_t> localPort_{0};
  // Set once the job's printer answered (PrinterStatus), after its events;
  // cleared when a job opens or closes and when the I/O goes. Only the
  // printer of a job opened (from OpenJob to CloseJob) is heard.
  std::atomic<uint32_t> printerHeard_{0};
  std::atomic<uint32_t> jobOpen_{0};
  uint32_t firstPagePending_ = 0;
  uint16_t pagesStarted_ = 0;
  std::atomic<bool> ioBusy_{false};
  bool ioOpen_ = false;
  uint32_t windowRegistered_ = 0;
  std::atomic<uint32_t> useCount_{0};
  std::atomic<uint32_t> deliveryEnabled_{1};
  uint32_t pageSetUp_ = 0;
  PUBLICPAGEDATA pageData_{};
  int32_t backSideOffset_ = 0;
  uint16_t rowResolution_ = 600;
  // The last block command's text; the status monitor reads it (query 19)
  // from its own thread.
  mutable std::mutex blockLock_;
  char blockMessage_[20] = {};
  EventWait wait_;
};
