#pragma once
#include <cstdint>
#include <memory>

#include "engine/datacomm_path.h"
#include "engine/prncore_api.h"

class VPCapabilities;

// The data path of every job: gathers output in a 16,384-byte buffer and
// hands it to the spooler in large writes, checking the job's cancellation
// after each spooler write. A piece larger than the room left in the buffer
// first empties the buffer; a piece larger than the whole buffer goes to
// the spooler directly.
class PRNCORE_API StreamPath : public DataCommPath {
 public:
  static constexpr uint32_t kBufferSize = 16384;

  // As DataCommPath; `status` is -3 when the buffer cannot be had.
  StreamPath(spl::HANDLE job_printer, EventList* events, int32_t* status, const char16_t* printer_name);
  ~StreamPath() override;

  int32_t Open() override;
  int32_t Close() override;
  // Nothing comes back on this path: 0 bytes.
  int32_t ReadData(void* buffer, uint32_t size, uint32_t* count) override;
  // -1100 when not connected. A failed spooler write, or a cancelled job,
  // aborts the path and answers -6.
  int32_t Write(DeviceContext* context, const uint8_t* data, uint32_t count, uint32_t* written) override;
  int32_t Flush(DeviceContext* context) override;
  // Also forgets what is buffered.
  void AbortPath() override;

  uint32_t Buffered() const { return fill_ - flushed_; }

 private:
  // Writes out the buffer, however many spooler writes that takes, so that
  // nothing later can overtake it.
  int32_t WriteBuffer(DeviceContext* context);
  // One spooler write that waits while the printer holds the job, telling
  // the status sink why; *done is 0 only when the spooler took nothing and
  // the printer reports no fault (or held the job too long). The printer is
  // asked too once it first took bytes (a fault it met with them shows),
  // and after each write it takes while it last showed a fault, until it
  // shows none.
  int32_t WriteTaken(DeviceContext* context, const uint8_t* data, uint32_t count, uint32_t* done);

  std::unique_ptr<uint8_t[]> buffer_;
  uint16_t flushed_ = 0;
  uint16_t fill_ = 0;
  // The printer was asked how it is once it first took bytes of the job;
  // what it said last showed a fault.
  bool asked_ = false;
  bool faultShown_ = false;
};

// Makes the stream path of a job (with a context: into the job the spooler
// is printing; without: into a document of its own on `printer_name`) and
// opens it. The caller owns the path whenever one is made, even when the
// answer is an error.
PRNCORE_API int32_t CreateAndOpenStreamPath(DeviceContext* context, std::unique_ptr<DataCommPath>* path,
                                            const char16_t* port, VPCapabilities* capabilities, EventList* events,
                                            const char16_t* printer_name);
