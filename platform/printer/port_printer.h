#pragma once
// The simulated printer on a parallel port. On the plain port the host's
// bytes are the command stream of a job that lasts from the first open of
// the port to its last close (a job whose host left while the printer held
// it takes nothing more: the next host's bytes are the next job); after the
// ECP address 'M' the host speaks MLC until MLC_EXIT is answered or the
// last handle closes, and a job begins with a channel to the print socket
// and also ends at the port's last close (or as the next print channel
// opens), once its host has closed the link.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/parport/device.h"
#include "platform/printer/export.h"
#include "platform/printer/live_printer.h"
#include "platform/printer/mlc_peripheral.h"

namespace printer {

class PRINTER_API PortPrinter {
 public:
  struct Options {
    LivePrinter::Options live;
    std::string model = "Simulated";
    std::string device_id;  // empty: "MFG:Brevant;CMD:SCP,MLC;MDL:<model>;"
    std::vector<MlcSocket> sockets = DefaultMlcSockets();
  };
  // Plugs into the device until destroyed, and starts it serving when it
  // was made without.
  PortPrinter(par::Device& device, Options options);
  ~PortPrinter();
  PortPrinter(const PortPrinter&) = delete;
  PortPrinter& operator=(const PortPrinter&) = delete;

  static std::string DefaultDeviceId(const std::string& model);

  bool in_mlc() const;
  uint32_t jobs_ended() const;
  uint16_t finished_pages() const;
  std::vector<MlcLogEntry> mlc_log() const;
  // The printer's text log, then one line for each MLC_ERROR it sent.
  std::vector<std::string> log() const;
  // Waits until every page picture handed to the writer is written.
  void WaitForPictures();
  // "cannot write PATH: WHY" for each picture that could not be written.
  std::vector<std::string> picture_errors() const;
  // Runs with the MLC side (its script, its fault helpers) under the lock.
  void WithMlc(const std::function<void(MlcPeripheral&)>& use);
  // The printer's conditions from now on (a person loads paper, opens the
  // cover). While one holds the job the port takes no more data; the
  // device ID carries the status field while any lasts.
  void SetFaults(Faults faults);
  Faults faults() const;
  void WithPrinter(const std::function<void(LivePrinter&)>& use);

 private:
  void Opened();
  void Closed();
  void HostBytes(std::span<const uint8_t> bytes);
  void WriteCut();
  void EcpAddress(uint8_t address);
  std::vector<uint8_t> SocketData(uint8_t psid, std::span<const uint8_t> bytes);
  // Brings the port's data flow and device ID in line with the printer's
  // faults once they changed; under the lock.
  void SyncFaults();

  par::Device& device_;
  Options options_;
  mutable std::mutex lock_;
  LivePrinter live_;
  MlcPeripheral mlc_;
  bool in_mlc_ = false;
  int handles_ = 0;
  Faults shown_ = 0;  // the faults the port and device ID show
  // The host closed the port while the job's last bytes waited for a fault
  // to clear: the job takes nothing more and ends once they are printed.
  bool end_when_ready_ = false;
  // Bytes of the next job's host meanwhile (none while the port takes
  // nothing): they start the next job.
  std::vector<uint8_t> next_job_;
};

}  // namespace printer
