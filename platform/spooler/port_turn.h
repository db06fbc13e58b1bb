#pragma once
// The writers of one port take it one after another, as a spooler's queue
// prints its jobs: a writer waits for its port's turn before its first byte
// goes to the printer and keeps it until its end, so that the printer reads
// each job whole. Spooler jobs take it at their first write, the jobs of
// one printer in their queue's order (job_queue.h); every other program
// that writes to a port (the language monitor, say) takes it too, whenever
// it is free, and so does a job of another printer on the same port.
//
// The turn is a lock of the runtime root and the port (win::RootLock, a
// file in the root's run/port-lock/ and a byte of the root's range file):
// the kernel lets it go when its holder's process ends, however it ends,
// no other user of the machine can hold it or keep a writer from it, and a
// file removed under it lets nobody in (its holder takes it back as it
// writes or waits). Beside it, the turn file in the
// root's run/port-turn/ carries the holder's note (port_turn_note.h): who
// holds the port and when it last made progress, so that a writer behind
// it waits as long as the holder moves on; deleting or replacing the note
// lets nobody in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/spooler/spooler_api.h"
#include "platform/win/clock.h"
#include "platform/win/root_lock.h"

namespace spl {

class TurnNoteWriter;

// How long a writer waits for the port while its holder makes no progress.
// The printer taking bytes, a printer that holds the job for a person to
// clear its fault (the engine waits 30 minutes for that), and the port
// changing hands are progress: a queue of any length behind a job that
// prints for hours is served. Only a holder that stands still this long
// (stopped, or hung) makes the writers behind it give up.
inline constexpr uint32_t kPortTurnWaitMs = 45 * 60 * 1000;

// How long a job ahead in the queue may leave its port standing free
// before the job waiting behind it passes it by, this time only: its writer
// stopped (Ctrl-Z), or it has not reached its first write. A job that waits
// for its turn takes a free port within a few of its 10 ms looks, also on
// a machine so busy that it runs a tenth of the time; a person waiting
// behind a stopped job sees the next one print 5 s after the port is free.
// Counted in real time and only while the waiter itself runs (a stretch in
// which it did not run counts 100 ms), whatever the platform clock's rate.
inline constexpr uint32_t kPassByMs = 5000;

// The writers a spooler job lets go first: the jobs of its printer ahead
// of it in the queue that have not had their turn yet (job_queue.h).
struct TurnQueue {
  // Who goes first ("job 3"); empty when nobody does.
  std::function<std::string()> ahead;
  // The job that goes first made no progress for as long as a wait lasts:
  // it no longer does.
  std::function<void()> pass_over;
  // The job that goes first did not take the free port within kPassByMs:
  // it goes after this writer this time, and first again once the port has
  // changed hands (port_taken).
  std::function<void()> pass_by;
  // Another writer holds the port, or took it since the last look.
  std::function<void()> port_taken;
};

class SPOOLER_API PortTurn {
 public:
  // Waits for the turn of `port`. `holder` names the writer to the writers
  // behind it and in their log ("job 7 of process 123"); a spooler job
  // passes its id (0 for other writers), which HeldBy finds it by.
  // `cancelled` is asked between tries: a non-zero answer ends the wait
  // with that error. Null with *error: the cancellation's error,
  // ERROR_BUSY when the holder made no progress for kPortTurnWaitMs,
  // ERROR_LOCK_FAILED when the turn cannot be had (its note or lock file
  // cannot serve), with *why naming the file or the port and the reason.
  // With a queue, the turn is not tried while the queue names a job ahead;
  // the queue moving on counts as progress, and a job ahead that stood
  // still for the wait's bound is passed over instead of ending the wait;
  // one that leaves the port standing free for kPassByMs is passed by this
  // time (TurnQueue::pass_by). Writers without a queue take the turn
  // whenever it is free.
  static std::shared_ptr<PortTurn> Wait(std::u16string_view port, const std::string& holder, uint32_t job_id,
                                        const std::function<uint32_t()>& cancelled, uint32_t* error,
                                        std::string* why = nullptr, const TurnQueue* queue = nullptr);
  // The turn that job `job_id` holds in this process, if any: the output
  // document of a packet-stream job prints in its job's turn.
  static std::shared_ptr<PortTurn> HeldBy(uint32_t job_id);
  // The turn of `port` that the calling thread lent to the documents it
  // writes (PortTurnLoan), if any.
  static std::shared_ptr<PortTurn> LentHere(std::u16string_view port);
  // How many times the wait of job `job_id` in this process has read the
  // clock and the holder's note and gone on waiting; 0 when it waits for
  // nothing. Tests see by it that a waiter has seen what they changed.
  static uint64_t Looks(uint32_t job_id);

  // Whether a call of Progress would be told to the waiters now: they are
  // told at most once a second, so a writer may ask before it looks for
  // progress that costs a question to the printer.
  bool ProgressDue();
  // The holder moves on: the printer took bytes of its job, or holds the
  // job for a person to clear its fault.
  void Progress();

  ~PortTurn();
  PortTurn(const PortTurn&) = delete;
  PortTurn& operator=(const PortTurn&) = delete;

 private:
  PortTurn(std::unique_ptr<win::RootLock> lock, uint32_t job_id, std::u16string port, std::filesystem::path file,
           std::unique_ptr<TurnNoteWriter> note);
  std::unique_ptr<win::RootLock> lock_;
  uint32_t job_id_;
  const std::u16string port_;
  const uint64_t root_;  // the root it was taken in (win::RuntimeRootId)
  std::filesystem::path file_;  // the turn file: one per port, however spelt
  std::mutex mutex_;
  std::unique_ptr<TurnNoteWriter> note_;
  win::Deadline next_note_;
};

// For a writer that waits for the turn itself (a program that runs its
// windows' messages meanwhile) and then writes its printout as spooler
// documents: while the loan lives, the documents the calling thread writes
// to the turn's port print in this turn instead of waiting behind it.
// Loans of one thread nest; the newest serves.
class SPOOLER_API PortTurnLoan {
 public:
  explicit PortTurnLoan(std::shared_ptr<PortTurn> turn);
  ~PortTurnLoan();
  PortTurnLoan(const PortTurnLoan&) = delete;
  PortTurnLoan& operator=(const PortTurnLoan&) = delete;

 private:
  std::shared_ptr<PortTurn> turn_, before_;
};

// The turn file of `port`, in the runtime root's run/port-turn/: every
// spelling of the port ("LPT1:", "lpt1") is one queue.
SPOOLER_API std::filesystem::path PortTurnFile(std::u16string_view port);
// The lock file of `port`'s turn, in the runtime root's run/port-lock/,
// spelt as the turn file is.
SPOOLER_API std::filesystem::path PortTurnLockFile(std::u16string_view port);

// Why the turn file or the turn's lock file of `port` cannot serve
// ("<file>: <reason>"), for a message: the reason the last wait of this
// process for it failed with, else what the files show now; empty when
// they can serve or are not there.
SPOOLER_API std::string PortTurnProblem(std::u16string_view port);

}  // namespace spl
