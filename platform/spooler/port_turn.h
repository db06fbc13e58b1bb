#pragma once
// The jobs that print through one port take it one after another, as a
// spooler's queue prints them: a job waits for its port's turn before its
// first byte goes to the printer and keeps it until its end, so that the
// printer reads each job whole. The turn is a lock of the runtime root:
// the jobs of every process of the root queue alike, and a process that
// dies lets its turn go. Internal to the spooler library.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace spl {

// How long a job waits for the job ahead of it to let the port go. Each job
// that lets the port go starts the wait afresh, so a queue of any length is
// served; only a job that keeps the port longer than this (longer than a
// printer holds a job for a person to clear its fault, 30 min, and prints
// it) makes the jobs behind it give up.
inline constexpr uint32_t kPortTurnWaitMs = 45 * 60 * 1000;

class PortTurn {
 public:
  // Waits for the turn of `port` for job `job_id`. `cancelled` is asked
  // between tries: a non-zero answer ends the wait with that error. Null
  // with *error: the cancellation's error, ERROR_BUSY when one job kept
  // the port past kPortTurnWaitMs, ERROR_WRITE_FAULT when the turn's lock
  // cannot be made.
  static std::shared_ptr<PortTurn> Wait(std::u16string_view port, uint32_t job_id,
                                        const std::function<uint32_t()>& cancelled, uint32_t* error);
  // The turn that job `job_id` holds in this process, if any: the output
  // document of a packet-stream job prints in its job's turn.
  static std::shared_ptr<PortTurn> HeldBy(uint32_t job_id);

  ~PortTurn();
  PortTurn(const PortTurn&) = delete;
  PortTurn& operator=(const PortTurn&) = delete;

 private:
  PortTurn(int fd, uint32_t job_id) : fd_(fd), job_id_(job_id) {}
  int fd_;
  uint32_t job_id_;
};

}  // namespace spl
