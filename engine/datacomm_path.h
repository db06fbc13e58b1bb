#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/prncore_api.h"
#include "monitor/vp_cap_records.h"
#include "platform/spooler/spooler_types.h"

struct DeviceContext;
class EventList;

// Statuses of the data paths (the data-path band) beyond the I/O channel's.
enum : int32_t {
  kDCPOk = 0,
  kDCPNoMemory = -3,
  kDCPCancelled = -6,        // the job was cancelled: the path is aborted
  kDCPNotConnected = -1100,  // the path is not connected
  kDCPEndFailed = -1101,     // the first of the close failures of the band
  kDCPQuietClose = -1103,    // a close failure that raises no event
  kDCPNoSpooler = -1105,     // the spooler binding failed; no status window here
  kDCPPortInUse = -1106,     // the port is used by another program
  kDCPWriteFailed = -1107,   // the spooler write failed (event 30 raised)
  kDCPNotOpen = -1108,       // the last of the close failures of the band
  kDCPNoPenQuery = -1115,    // pen queries are not available on this path
};

// Device events that a path raises.
enum : EVENT_TYPE {
  kEventCloseFailed = 25,
  kEventPortInUse = 26,
  kEventWriteFailed = 30,
};

// A path that carries the I/O manager's framed bytes to the printer through
// the spooler's WritePrinter: on the printer handle of the job the spooler
// is printing, or on a document of its own ("Pen Services") that it starts
// on the printer when it has no job. Write failures become device events on
// the printer's event list; the path keeps at most one event raised at a
// time, the one of the highest priority. The status monitor changes the
// same list from its thread, so the path changes it under the list's lock.
class PRNCORE_API DataCommPath {
 public:
  // With `job_printer` the path writes into that job. Without it the path
  // opens `printer_name` and starts its own document, which it ends when it
  // is deleted. `status` (when given) is 0, or -1105 when the spooler would
  // not open the printer or start the document. `events` may be null.
  DataCommPath(spl::HANDLE job_printer, EventList* events, int32_t* status, const char16_t* printer_name);
  virtual ~DataCommPath();
  DataCommPath(const DataCommPath&) = delete;
  DataCommPath& operator=(const DataCommPath&) = delete;

  // 0 at once when already open.
  virtual int32_t Open() = 0;
  // Writes out what is buffered, then disconnects.
  virtual int32_t Close() = 0;
  virtual int32_t ReadData(void* buffer, uint32_t size, uint32_t* count) = 0;
  // Takes `count` bytes and reports how many it took. `context` is the job
  // whose cancellation the path checks after each spooler write (null:
  // none).
  virtual int32_t Write(DeviceContext* context, const uint8_t* data, uint32_t count, uint32_t* written) = 0;
  // Writes out what is buffered.
  virtual int32_t Flush(DeviceContext* context) = 0;
  // Marks the path aborted and gives up its spooler document
  // (AbortPrinter): a job cut short never ends as printed.
  virtual void AbortPath();
  // -1105: this path has no status window.
  virtual int32_t RegisterStatusWindow(uint32_t window);
  // -1115: this path cannot ask the printer for its pens.
  virtual int32_t QueryPenType(DeviceContext* context, uint32_t pen, uint32_t* answer);
  // Raises the event in place of the one this path has raised, when the
  // capability object ranks it higher; the event list's answer.
  virtual int32_t ProcessEvent(EVENT_TYPE type);
  // Takes this path's raised event off the event list.
  virtual int32_t ClearEvent();
  // Allows and forbids writing.
  virtual int32_t Connect();
  virtual int32_t Disconnect();
  // One spooler write. A failed write raises event 30 and answers -1107; a
  // write refused because the job was cancelled in the spooler (995, 1223)
  // answers -6 with nothing written.
  virtual int32_t WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written);

  bool IsPathOpen() const { return open_; }
  // Where the status of a printer that holds the job goes: its two raw
  // status values (the device's protocol takes them).
  using StatusSink = std::function<void(uint32_t raw1, uint32_t raw2)>;
  void SetStatusSink(StatusSink sink) { status_sink_ = std::move(sink); }
  // Reads back what the printer says through the spooler and, when a
  // status sink is set, hands it the printer's raw status values: those of
  // its status field while a fault lasts, a ready printer's otherwise.
  // True when the printer reports a fault.
  bool ReportPrinterStatus();
  // How long a printer may take nothing while it shows no fault before a
  // write to it fails: the port's write time-out, the printer's
  // transmission retry as the spooler gives it (GetPrinterW level 5), or
  // kDefaultWriteTimeoutMs when it gives none.
  static constexpr uint32_t kDefaultWriteTimeoutMs = 45000;
  uint32_t WriteTimeoutMs();
  // Tells the spooler that the job is given up because the printer took
  // nothing for the write time-out, so that the job's end names the
  // time-out (ERROR_TIMEOUT); the path is aborted as for any failed write.
  void GiveUpTimedOut();
  // Turns the status of a failed close into its device event: -1106 raises
  // event 26, -1103 nothing, the rest of -1108 to -1101 event 25; any other
  // status takes the raised event off the list.
  void ProcessGRV(int32_t status);

  bool IsConnected() const { return connected_; }
  bool IsAborted() const { return aborted_; }
  EVENT_TYPE RaisedEvent() const { return raised_event_.load(); }
  EVENT_TYPE LastEvent() const { return last_event_.load(); }

 protected:
  // A path bound to no spooler: its subclass carries the bytes itself.
  explicit DataCommPath(EventList* events);
  void SetPathOpen(bool open) { open_ = open; }
  // Hands the printer's raw status values to the status sink, if any.
  void TellStatus(uint32_t raw1, uint32_t raw2) {
    if (status_sink_) status_sink_(raw1, raw2);
  }

 private:
  spl::HANDLE printer_ = nullptr;
  bool own_printer_ = false;   // opened here, closed with the path
  bool own_document_ = false;  // started here, ended with the path
  EventList* events_ = nullptr;
  std::atomic<EVENT_TYPE> last_event_{0};
  std::atomic<EVENT_TYPE> raised_event_{0};
  bool connected_ = false;
  bool open_ = false;
  bool aborted_ = false;
  uint32_t write_timeout_ms_ = 0;  // 0: not asked yet
  StatusSink status_sink_;
};
