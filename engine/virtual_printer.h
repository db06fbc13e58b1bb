#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/device/dencap.h"
#include "engine/job_renderer.h"
#include "engine/prncore_api.h"

class BITMAP_OBJ;
class PrinterCaps;
struct DeviceContext;
struct PUBLICPAGEDATA;
struct TEXTLISTELM;
struct _devstate;
class SharedPrinterTable;
struct SharedPrinterSlot;

// One printer model on one port inside a process, shared through the
// registry by every job and by the status monitor. It owns the printer's
// device encapsulator and, while a job is open, the job's band renderer.
//
// A job runs on one thread: OpenJob; per page StartPage, TopOfPage,
// SetGraphicsMode, one ReceiveBitmaps or ReceiveBlankBand per band (the
// caller checks TlxYield after each), EndPage; then CloseJob, or AbortJob
// when the job was cancelled. The status monitor's operations (FindState,
// EnableTraps and the control calls) may come from any thread meanwhile.
class PRNCORE_API VirtualPrinter {
 public:
  static constexpr uint32_t kJobHandle = 55;
  // Posted to the status monitor's trap window when the printer goes away.
  static constexpr uint32_t kMsgMonitorStop = 1031;

  // Copies the names (an absent printer name is empty), takes the capability
  // object of the printer and port, makes the encapsulator and reads the
  // printer's "TestHeader" setting. The last failure is reported through
  // status; the object is then without capabilities or encapsulator.
  VirtualPrinter(const char16_t* port, const char16_t* output_port, const char16_t* model, const char16_t* printer,
                 int32_t* status);
  // Tells the status monitor to stop watching (StopVGL); a job still open
  // loses its renderer.
  ~VirtualPrinter();
  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  PrinterCaps* Capabilities() const { return capabilities_; }
  const char16_t* Port() const { return port_; }
  const char16_t* OutputPort() const { return outputPort_; }
  const char16_t* Model() const { return model_; }
  const char16_t* PrinterName() const { return printerName_; }
  bool HasEncapsulator() const { return Encapsulator() != nullptr; }
  bool JobOpen() const { return jobHandle_.load() != 0; }
  uint16_t TestHeaderMode() const { return testHeaderMode_; }

  // --- Jobs and pages. Statuses: -900 a job is already open, -901 no job
  // is open, -902 another job's handle, -906 no encapsulator; the
  // encapsulator's and the renderer's statuses pass unchanged.

  // Nothing to do for a new context: 0.
  int32_t DCInitialize(DeviceContext* context);
  // Opens the context's job: the handle (55) through handle, 0 on failure.
  // Runs the cable test on a local bidirectional port and starts the status
  // monitor.
  int32_t OpenJob(DeviceContext* context, uint32_t* handle);
  int32_t CloseJob(DeviceContext* context, uint32_t handle);
  // Acts only for the back end (mode 1) with a job open; always 0.
  int32_t AbortJob(DeviceContext* context, int32_t cancel_state, uint32_t mode);
  // The context is going away: when the open job is the one it opened, the
  // job is ended as aborted, whichever end runs it, so that the printer
  // takes the next job of the jobs that share it. 0.
  int32_t ReleaseJob(DeviceContext* context);
  int32_t StartPage(DeviceContext* context, PUBLICPAGEDATA* page, uint16_t page_number, int32_t last_copy,
                    uint32_t page_value, uint16_t x_res, uint16_t y_res);
  int32_t TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page);
  int32_t SetGraphicsMode(DeviceContext* context, PUBLICPAGEDATA* page, BITMAP_OBJ* colour, uint16_t colour_x_res,
                          uint16_t colour_y_res, BITMAP_OBJ* black, uint16_t black_x_res, uint16_t black_y_res);
  // One band; the page's next row through both out-values.
  int32_t ReceiveBitmaps(DeviceContext* context, PUBLICPAGEDATA* page, const BandInput& colour,
                         const BandInput& black, uint16_t* next_row, uint16_t* next_row2);
  int32_t ReceiveBlankBand(DeviceContext* context, uint16_t height);
  // Rows made by the caller at position (in 1/7200 inch, 12 per row); the
  // gap before them is advanced first.
  int32_t ReceiveRaster(DeviceContext* context, uint32_t position, uint32_t ignored, const uint8_t* pair,
                        const uint8_t* single1, const uint8_t* single2, const uint8_t* single3, uint32_t pair_bits,
                        uint32_t row_count, uint32_t single_bits, uint32_t explicit_rows);
  int32_t ReceiveText(DeviceContext* context, const TEXTLISTELM* element, int32_t flag);
  int32_t ReceiveRaw(DeviceContext* context, const uint8_t* bytes, uint32_t count);
  // The two out-values say whether the printer kept the page for printing
  // again: it never does, so both become 0.
  int32_t EndPage(DeviceContext* context, int32_t* kept, int32_t* kept2);
  int32_t PageScanComplete(DeviceContext* context, PUBLICPAGEDATA* page);

  // Kept for their callers; they do nothing.
  int32_t PrintSavedPage(DeviceContext*) { return 0; }
  int32_t DeleteSavedPage(DeviceContext*) { return 0; }
  int32_t DCReInitialize(DeviceContext*) { return 0; }
  void SaveJobDC() {}
  void UpdateJobDC() {}
  void CloseBG() {}
  void IncrementReferenceCount() {}
  void DecrementReferenceCount() {}
  void DeleteJobDC() {}
  void LockJobDC() { jobDCLock_.store(1); }
  void UnLockJobDC() { jobDCLock_.store(0); }
  uint16_t IsLockJobDC() const { return jobDCLock_.load(); }
  // No job context is kept here: the out-value 0 and null.
  DeviceContext* GetJobDC(uint16_t* out);

  // --- Printer control and status. Without an encapsulator the forwarding
  // operations answer -906 (IsSupportedByTamber, GetIOUseCount and
  // GetBufferSize 0).

  int32_t ControlPrinter(uint32_t code, uint32_t value, const char16_t* text);
  int32_t RegisterEventMessage(EVENT_TYPE event, DEWindow window, uint32_t message);
  int32_t UnregisterEventMessage(EVENT_TYPE event, DEWindow window);
  int32_t SetEventClientHwnd(DEWindow window);
  // Marks the printer installed, then asks the encapsulator.
  int32_t DevInstall(const char16_t* a, const char16_t* b, const char16_t* c);
  int32_t UseIO();
  void FreeIO();
  uint16_t GetIOUseCount();
  int32_t GetFwVersion(char* text);
  uint32_t GetBufferSize(uint32_t* out);
  int32_t SendData(const uint8_t* bytes, uint32_t count);
  int32_t EchoData(const uint8_t* bytes, uint32_t count);
  int32_t SetEncapsulatorOptions(uint32_t value);
  // Feeds a blank side; 0.
  int32_t PickAndKick(DeviceContext* context);
  int32_t SendBlockCommand(DeviceContext* context, uint32_t code, uint32_t value);
  int32_t GetBlockMessage(char* text);
  int32_t SetBlockMessage(const char* text);
  int32_t AddEvent(EVENT_TYPE event);
  int32_t DeleteEvent(EVENT_TYPE event);
  int32_t ClearEventList();
  int32_t IsSupportedByTamber();
  int32_t SetJobInfo(const char* text);
  int32_t ClearJobInfo();
  bool Installed() const { return installed_.load() != 0; }

  // Registers the status monitor's window for trap events with a non-zero
  // message, removes it with message 0.
  int32_t EnableTraps(DEWindow window, uint32_t message);
  DEWindow TrapWindow() const { return trapWindow_.load(); }
  // Fills the status monitor's record: the job's part here, the rest by the
  // encapsulator. Query 7 with a job open cancels the job's back end.
  int32_t FindState(_devstate* state, uint32_t value, uint32_t query);
  // Starts the status monitor for the printer on ports of type 1, 2, 3 and 5
  // without waiting for it: 0, -8 when it cannot be started, or the
  // capabilities' status. The mode is not used.
  int32_t StartVGL(const char16_t* output_port, int32_t mode);
  // Tells the registered status monitor window to stop watching; 0.
  int32_t StopVGL();
  // The cable test before a job on a local bidirectional port: 1 when the
  // cable passed, 0 when it failed (remembered in "WATCHER.INI"), was not to
  // run, or could not run; -8 when the test library cannot be loaded.
  int32_t DoCableTest(const char16_t* model, const char16_t* printer, const char16_t* port);
  // The warning before banner or two-sided printing, shown until the user
  // presses OK; 0.
  int32_t BlockData(char16_t character, const char16_t* title);
  int32_t Set1284Defaults(const char16_t*) { return 0; }

  // --- The printer state shared with the root's other processes
  // (shared_printer_state.h); nothing for a printer outside the registry.

  // In the job's process: takes the requests that a status monitor in
  // another process left (queries, answers, its trap window) and publishes
  // the job's fields, the head of the event list and the block message.
  // Runs at most every kSyncMs unless forced; the job's thread calls it at
  // every band and wait step (TlxYield).
  void SyncShared(bool force = false);
  static constexpr uint64_t kSyncMs = 20;

 private:
  // Runs f(table, slot) on this printer's shared slot under the registry's
  // mutex; false when the printer has none.
  bool WithSlot(const std::function<void(SharedPrinterTable&, SharedPrinterSlot*)>& f);
  // FindState for a status monitor whose printer's job runs in another
  // process: the job's fields from the shared slot, the query left for the
  // job's process. False when the job is not elsewhere.
  bool FindStateElsewhere(_devstate* state, uint32_t value, uint32_t query, int32_t* status);
  void PublishJobStart(const DeviceContext* context);
  void PublishJobEnd();
  void ApplyTrap(uint32_t window, uint32_t message);
  // Writes the head of the event list to the shared slot (the job's
  // process only).
  void PublishHead(EVENT_TYPE head, uint32_t error);

  std::shared_ptr<DeviceEncapsulator> Encapsulator() const { return encapsulator_.load(); }
  // Closes (abort 0) or aborts the open job and frees the printer for the
  // next; the encapsulator's status.
  int32_t EndJob(DeviceContext* context, int32_t abort);
  // The open job's document name (null: none), at most 63 characters.
  void SetDocumentName(const char16_t* name);
  int32_t CreateEncapsulator();
  void CallTestHeader(DeviceContext* context, const BandInput& colour, const BandInput& black);
  // 0 when a page operation may run: -4 for a bad context, -901 without a
  // job, -906 without an encapsulator.
  int32_t PageCheck(const DeviceContext* context) const;

  std::atomic<uint32_t> jobHandle_{0};
  // Taken by the one OpenJob that may run, until its job ends.
  std::atomic<bool> jobClaimed_{false};
  // The context of the job that holds the printer.
  std::atomic<const DeviceContext*> jobOwner_{nullptr};
  // Guards the document name, which the status monitor reads from its own
  // thread while jobs open and end.
  std::mutex jobLock_;
  uint32_t rasterRow_ = 0;
  PrinterCaps* capabilities_ = nullptr;
  // Replaced after a cable test while the status monitor may be asking.
  std::atomic<std::shared_ptr<DeviceEncapsulator>> encapsulator_;
  std::unique_ptr<JobRenderer> renderer_;
  std::atomic<DEWindow> trapWindow_{0};
  char16_t documentName_[64] = {};
  char16_t port_[128] = {};
  char16_t outputPort_[128] = {};
  char16_t model_[128] = {};
  char16_t printerName_[260] = {};
  std::atomic<uint16_t> jobDCLock_{0};
  std::atomic<uint32_t> installed_{0};
  uint16_t testHeaderMode_ = 0;
  bool testHeaderDone_ = false;
  std::atomic<uint16_t> pageCount_{0};
  // The job side of the shared state: one thread syncs at a time.
  std::mutex syncLock_;
  uint64_t lastSync_ = 0;
  uint32_t publishedHeadSerial_ = 0;
  uint32_t appliedTrapWindow_ = 0;
  uint32_t appliedTrapMessage_ = 0;
};
