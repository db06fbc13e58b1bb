#pragma once
// The bytes of a RAW job on a parallel port that a simulated printer serves
// go on to the printer as they are written, as a spooler's port monitor
// prints while it spools: the port is opened at the job's first write and
// closed at its end, which is the printer's job on the plain port. A
// printer that holds the job (out of paper, jammed, ...) takes nothing; a
// write then answers what was taken so far once the port has stalled for a
// moment, and the printer's device ID, which carries its status while a
// fault lasts, is read back on the job's handle (ReadPrinter).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/spooler/spooler_api.h"

namespace spl {

// How long one write waits for a printer that takes nothing.
inline constexpr uint32_t kPortStallMs = 200;

class PortWriter {
 public:
  // The writer of a port ("LPT1:") that a simulated printer serves; null
  // for any other port or when the printer cannot be reached.
  static std::unique_ptr<PortWriter> Open(std::u16string_view port);
  // Whether a simulated printer serves the port, so that Open would reach it.
  SPOOLER_API static bool Serves(std::u16string_view port);
  ~PortWriter();
  PortWriter(const PortWriter&) = delete;
  PortWriter& operator=(const PortWriter&) = delete;

  // Writes until the printer took everything or stalled for kPortStallMs;
  // *taken is what it took. False when the port failed.
  bool Write(const uint8_t* data, uint32_t count, uint32_t* taken);
  // The printer's device ID text; false when it does not answer.
  bool DeviceId(std::string* text);

 private:
  explicit PortWriter(uint32_t handle) : handle_(handle) {}
  uint32_t handle_;
};

// The condition words of a device ID's status field
// ("VSTATUS:$XXXXXXXX,XXXXXXXX,words,..."): what the printer says while it
// holds a job for a person; empty without one.
std::u16string StatusCondition(std::string_view id);

// What the printer serving `port` says while it holds a job for a person
// ("paper-out", ...); empty while it holds none, or when no printer
// answers. Asked on a handle of its own, so that a write under way on
// another one does not hold the question up.
SPOOLER_API std::u16string PrinterHoldsFor(std::u16string_view port);

}  // namespace spl
