#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

struct DeviceContext;

// The path that carries the I/O manager's framed bytes to the printer. The
// spooler-bound paths derive from it; the I/O manager needs no more of them
// than this.
class PRNCORE_API DataCommPath {
 public:
  virtual ~DataCommPath();
  // 0 at once when already open.
  virtual int32_t Open() = 0;
  // Writes out what is buffered, then disconnects.
  virtual int32_t Close() = 0;
  // Takes `count` bytes and reports how many it took. `context` is the job
  // whose cancellation the path checks after each spooler write (null: none).
  virtual int32_t Write(DeviceContext* context, const uint8_t* data, uint32_t count, uint32_t* written) = 0;
  virtual bool IsPathOpen() const = 0;
  // Turns the status of a close that failed into the matching device event.
  virtual void ProcessGRV(int32_t status) = 0;
};
