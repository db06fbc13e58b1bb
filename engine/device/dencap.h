#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "comsvc/cs_memory.h"
#include "engine/event_list.h"
#include "engine/prncore_api.h"
#include "monitor/vp_cap_records.h"

class PrinterCaps;
struct DeviceContext;
struct PUBLICPAGEDATA;
struct _devstate;  // the status monitor's device-state record

// Statuses of the command back end.
enum : int32_t {
  kDEErrNoAdvance = -1200,      // a paper move the encapsulator cannot make, or a non-zero mode
  kDEErrNoBackward = -1204,     // a backward move the printer does not allow
  kDEErrUnknownType = -1207,    // an encapsulator type other than 4
  kDEErrQuality = -1208,        // a print quality outside 0-2
  kDEErrOptions = -1210,        // an option value of 256 or more
  kDEErrNoBlocks = -1212,       // the link carries no block commands
  kDEErrBlocksRefused = -1213,  // block commands on a link with replies or status reports
};

// A window that receives the back end's notices; 0 = none.
using DEWindow = uintptr_t;

// The sixteen text-placement values of ReceiveText.
struct DETextPlacement {
  int32_t value[16];
};

// The engine's way to the printer command back end: each virtual printer
// holds one. The engine calls the operations by their place, so their order
// here (slot 0 the destructor, then 1 to 42) is part of the interface.
class PRNCORE_API DeviceEncapsulator {
 public:
  virtual ~DeviceEncapsulator();                                                   // 0
  virtual int32_t OpenJob(DeviceContext* context) = 0;                             // 1
  virtual int32_t CloseJob(DeviceContext* context, int32_t abort) = 0;             // 2: 0 close, 1 abort
  virtual int32_t ReservedOpA() = 0;                                               // 3: never called
  // mode must be 0; distance in 1/2400 inch, negative backwards.
  virtual int32_t AdvanceRows(DeviceContext* context, int32_t mode, int32_t distance) = 0;  // 4
  virtual int32_t SetPageFormat(DeviceContext* context, PUBLICPAGEDATA* page, uint16_t x_res, uint16_t y_res,
                                uint32_t page_value) = 0;                          // 5
  virtual int32_t FinishPageData(DeviceContext* context) = 0;                      // 6
  virtual int32_t TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page) = 0;     // 7
  // mode: the band renderer's 50-byte graphics-mode record.
  virtual int32_t SetGraphicsMode(DeviceContext* context, PUBLICPAGEDATA* page, const uint8_t* mode,
                                  uint32_t reserved) = 0;                          // 8
  // row_value: the last plane index, -1 for a blank row. -6 after an abort.
  virtual int32_t StartRasterRow(DeviceContext* context, uint16_t planes, uint16_t first_colour_row,
                                 int16_t* row_value, uint32_t row_flags) = 0;      // 9
  virtual int32_t SendRasterPlane(DeviceContext* context, const uint8_t* bytes, uint32_t count, uint32_t dirty,
                                  uint16_t plane) = 0;                             // 10: -6 after an abort
  virtual int32_t ReservedOpB(uint32_t a, uint32_t b, uint32_t c) = 0;             // 11: never called
  virtual int32_t ReceiveText(DeviceContext* context, const DETextPlacement& placement) = 0;  // 12
  virtual int32_t SendBlockCommand(DeviceContext* context, uint32_t code, uint32_t value) = 0;  // 13
  // text: 20 bytes. 0 when the stored message is empty.
  virtual int32_t GetBlockMessage(char* text) = 0;                                 // 14
  virtual int32_t SetBlockMessage(const char* text) = 0;                           // 15: text may be null
  // event 64 registers for traps.
  virtual int32_t RegisterEventMessage(EVENT_TYPE event, DEWindow window, uint32_t message) = 0;  // 16
  virtual int32_t UnregisterEventMessage(EVENT_TYPE event, DEWindow window) = 0;   // 17
  virtual int32_t ReceiveRaw(DeviceContext* context, const uint8_t* bytes, uint32_t count) = 0;  // 18
  virtual int32_t FindState(_devstate* state, uint32_t value, uint32_t query) = 0;  // 19
  // letter: the control letter; text: the printer-resource file name.
  virtual int32_t ControlPrinter(uint32_t letter, uint32_t value, const char16_t* port,
                                 const char16_t* text) = 0;                        // 20
  virtual int32_t SetEventClientHwnd(DEWindow window) = 0;                         // 21
  virtual int32_t StartPage(DeviceContext* context, PUBLICPAGEDATA* page, uint32_t value) = 0;  // 22
  virtual int32_t EndPage(DeviceContext* context) = 0;                             // 23
  virtual int32_t SetBandPosition(DeviceContext* context, uint32_t position) = 0;  // 24
  virtual int32_t DevInstall(const char16_t* a, const char16_t* b, const char16_t* c) = 0;  // 25
  virtual int32_t PrepareOpenJob() = 0;                                            // 26
  virtual int32_t FinishOpenJob() = 0;                                             // 27

  // The operations below have a body here that a back end may keep.
  // Stores a value below 256: 0; else -1210 and the old value stays.
  virtual int32_t SetEncapsulatorOptions(uint32_t value);                          // 28
  virtual int32_t PickAndKick(DeviceContext* context);                             // 29: 0
  // Non-zero when the I/O is open for one more use.
  virtual int32_t UseIO(uint32_t mode, DeviceContext* context);                    // 30: 0
  virtual void FreeIO();                                                           // 31
  virtual uint16_t GetIOUseCount();                                                // 32: 0
  // text: 8-bit firmware version.
  virtual int32_t GetFwVersion(char* text);                                        // 33: 0
  // The printer's buffer size in bytes, also through out.
  virtual uint32_t GetBufferSize(uint32_t* out);                                   // 34: 0, out untouched
  virtual int32_t SendData(const uint8_t* bytes, uint32_t count);                  // 35: 0
  virtual int32_t EchoData(const uint8_t* bytes, uint32_t count);                  // 36: 0
  virtual int32_t PageScanComplete(DeviceContext* context, PUBLICPAGEDATA* page);  // 37: 0

  // The printer's device event list.
  virtual int32_t AddEvent(EVENT_TYPE event);                                      // 38
  virtual int32_t DeleteEvent(EVENT_TYPE event);                                   // 39
  virtual int32_t ClearEventList();                                                // 40
  virtual int32_t IsSupportedByTamber() = 0;                                       // 41: non-zero when supported
  // resource: the id of a resource of type 276 in the module file.
  virtual int32_t SendResourceStream(uint32_t resource, uint32_t value, const char16_t* module_file) = 0;  // 42

  // The job information text the engine keeps with the printer: cleared,
  // then at most 255 bytes of text (null: left empty). Nothing reads it back
  // but the status query's callers.
  void SetJobInfo(const char* text);
  void ClearJobInfo();
  const char* JobInfo() const { return jobInfo_; }

  // The head of the event list (zeros when empty) and query 1's progress
  // value, for the state shared with other processes.
  void PeekHead(EVENT_TYPE* type, uint32_t* error);
  // Publishing the head to other processes: the hook runs before each
  // change message goes out (EventList::SetBeforeNotify), and a publisher
  // holds the lock while it reads and writes the head.
  void SetBeforeNotify(std::function<void(EVENT_TYPE, uint32_t)> hook) { events_->SetBeforeNotify(std::move(hook)); }
  std::recursive_mutex& HeadLock() { return events_->Lock(); }
  uint16_t Progress() const { return static_cast<uint16_t>(bandPosition_ * 300); }

 protected:
  // A back end without a printer behind it (no event list capabilities).
  DeviceEncapsulator();
  // Reads the printer's model name from caps; its failure goes to status
  // and the names stay empty. Port and printer names are cut to their
  // fields.
  DeviceEncapsulator(PrinterCaps* caps, const char16_t* port, const char16_t* printer, int32_t* status);

  uint32_t OptionValue() const { return options_; }
  EventList& Events() { return *events_; }
  // The event list belongs to the job's thread, but the status monitor asks
  // from its own: every use of the list holds its lock, the one the data
  // path holds for its events too.
  std::recursive_mutex& EventLock() { return events_->Lock(); }
  CSMemCollection& Memory() { return memory_; }

  const char16_t* PortName() const { return port_; }
  const char16_t* PrinterName() const { return printer_; }
  const char16_t* ModelName() const { return model_; }

  // Written on the job's thread, read by the status monitor's FindState
  // from its own.
  std::atomic<DEWindow> eventWindow_{0};
  std::atomic<uint16_t> eventMessage_{0};
  std::atomic<uint16_t> bandPosition_{0};

 private:
  CSMemCollection memory_;
  std::unique_ptr<EventList> events_;
  char16_t port_[128] = {};
  char16_t printer_[260] = {};
  char16_t model_[128] = {};
  uint32_t options_ = 0;
  char jobInfo_[256] = {};
};
