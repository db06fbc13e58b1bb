#include "platform/spooler/port_turn.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/port_turn_note.h"
#include "platform/spooler/spooler_log.h"
#include "platform/win/root.h"
#include "platform/win/root_lock.h"
#include "platform/win/text.h"

namespace spl {

namespace {

// Between two tries for a port that another writer holds.
constexpr auto kTryStep = std::chrono::milliseconds(10);
// The waiters are told of progress at most this often.
constexpr uint32_t kNoteStepMs = 1000;
// A stretch between two looks of a waiter longer than this is time in
// which the waiter did not run (ten of its steps): it counts this much
// towards kPassByMs.
constexpr int64_t kFreeLookGapMs = 100;

// The turns that jobs of this process hold, by job, and by turn file why
// the last wait for it failed because the file could not serve: the job's
// message names that reason, which the file may no longer show (a folder
// removed is made again by the next look). Never destroyed: turns may be
// let go during static destruction.
struct Held {
  std::mutex mutex;
  std::unordered_map<uint32_t, std::weak_ptr<PortTurn>> turns;
  // The looks of the jobs that wait, by job (PortTurn::Looks).
  std::unordered_map<uint32_t, uint64_t> looks;
  // Why a port's turn file could not serve, by file (PortTurnProblem).
  std::unordered_map<std::string, std::string> unusable;
};

Held& HeldTurns() {
  static Held* held = new Held;
  return *held;
}

// The turn this thread lent to the documents it writes (PortTurnLoan).
thread_local std::shared_ptr<PortTurn> t_lent;

// Keeps why the turn file could not serve; an empty reason forgets it.
void NoteUnusable(const std::filesystem::path& file, const std::string& reason) {
  Held& held = HeldTurns();
  std::lock_guard<std::mutex> hold(held.mutex);
  if (reason.empty())
    held.unusable.erase(file.string());
  else
    held.unusable[file.string()] = reason;
}

// The lock that is the turn: a lock of the root named as the turn file
// spells the port (port_turn.h).
constexpr std::string_view kTurnLockKind = "port-lock";

std::string TurnLockName(std::u16string_view port) {
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  return win::ToUtf8(win::Fold(port));
}

// How long the waiter has seen the port stand free while the same job
// ahead did not take it, counting only the time in which the waiter itself
// ran: a stretch between two of its looks longer than kFreeLookGapMs (its
// own process stopped, or the machine too busy to run it) counts only that
// much. In real time, whatever the platform clock's rate.
class FreeTime {
 public:
  void Restart() { running_ = false; }
  uint64_t Look() {
    const auto now = std::chrono::steady_clock::now();
    if (running_) {
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
      counted_ += static_cast<uint64_t>(std::clamp<int64_t>(gap, 0, kFreeLookGapMs));
    } else {
      running_ = true;
      counted_ = 0;
    }
    last_ = now;
    return counted_;
  }

 private:
  bool running_ = false;
  std::chrono::steady_clock::time_point last_;
  uint64_t counted_ = 0;
};

// Counts the looks of a job's wait while it waits, and forgets them once
// it ended.
class LookCount {
 public:
  explicit LookCount(uint32_t job_id) : job_id_(job_id) {}
  ~LookCount() {
    if (job_id_ == 0) return;
    Held& held = HeldTurns();
    std::lock_guard<std::mutex> hold(held.mutex);
    held.looks.erase(job_id_);
  }
  LookCount(const LookCount&) = delete;
  LookCount& operator=(const LookCount&) = delete;
  void Add() {
    if (job_id_ == 0) return;
    Held& held = HeldTurns();
    std::lock_guard<std::mutex> hold(held.mutex);
    ++held.looks[job_id_];
  }

 private:
  uint32_t job_id_;
};

// "the port "LPT1:"", for messages.
std::string PortText(std::u16string_view port) { return "the port \"" + win::ToUtf8(port) + "\""; }

}  // namespace

std::filesystem::path PortTurnFile(std::u16string_view port) {
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  return win::NamedObjectPath("port-turn", win::Fold(port));
}

std::filesystem::path PortTurnLockFile(std::u16string_view port) {
  return win::RootLock::File(kTurnLockKind, TurnLockName(port));
}

PortTurn::PortTurn(std::unique_ptr<win::RootLock> lock, uint32_t job_id, std::u16string port,
                   std::filesystem::path file, std::unique_ptr<TurnNoteWriter> note)
    : lock_(std::move(lock)), job_id_(job_id), port_(std::move(port)), root_(win::RuntimeRootId()),
      file_(std::move(file)), note_(std::move(note)), next_note_(kNoteStepMs) {}

std::shared_ptr<PortTurn> PortTurn::Wait(std::u16string_view port, const std::string& holder, uint32_t job_id,
                                         const std::function<uint32_t()>& cancelled, uint32_t* error,
                                         std::string* why, const TurnQueue* queue) {
  std::string reason;
  const std::filesystem::path file = PortTurnFile(port);
  const std::string cannot = PortText(port) + " cannot be taken in turn: ";
  NoteUnusable(file, {});  // an earlier wait's reason is not this one's
  auto fail = [&](uint32_t e, const std::string& text) -> std::shared_ptr<PortTurn> {
    *error = e;
    if (why) *why = text;
    if (job_id != 0 && !text.empty()) LogJobEvent(job_id, text);
    if (e == ERROR_LOCK_FAILED && text.starts_with(cannot)) NoteUnusable(file, text.substr(cannot.size()));
    return nullptr;
  };
  const std::string name = TurnLockName(port);
  // The bound counts from the holder's last progress as its note tells it,
  // on the platform clock, and never from before this wait began; in real
  // time it counts from the last change of the note, so that a test clock
  // nobody advances never holds a wait beyond it.
  uint64_t progress = win::GetTickCount64();
  auto changed = std::chrono::steady_clock::now();
  std::string seen, last_holder, ahead_seen;
  // How long the port stood free for the job ahead (kPassByMs).
  FreeTime free_time;
  LookCount looks(job_id);
  for (;;) {
    // The clock before the note: whatever stamp the note holds then was
    // written at this time or later, so the clock moving on between the
    // two reads never makes a fresh stamp look old.
    const uint64_t now = win::GetTickCount64();
    const std::optional<TurnNote> note = ReadTurnNote(file, &reason);
    if (!reason.empty()) return fail(ERROR_LOCK_FAILED, PortText(port) + " cannot be taken in turn: " + reason);
    // Every holder writes its note as it takes the port, and the note stays
    // after it: a note that changed tells that the port changed hands, or
    // that its holder moved on, also when that happened between two looks.
    if (note) {
      if (std::string text = note->holder + "\n" + std::to_string(note->stamp); text != seen) {
        seen = std::move(text);
        last_holder = note->holder;
        changed = std::chrono::steady_clock::now();
        // A stamp ahead of this process's clock counts as now.
        progress = std::max(progress, std::min(note->stamp, now));
        if (queue && queue->port_taken) queue->port_taken();
        free_time.Restart();
      }
    }
    // The job of the queue that goes first: the queue moving on is
    // progress, as the port changing hands is.
    const std::string ahead = queue && queue->ahead ? queue->ahead() : std::string();
    if (ahead != ahead_seen) {
      ahead_seen = ahead;
      changed = std::chrono::steady_clock::now();
      progress = std::max(progress, now);
      free_time.Restart();
    }
    // Holding the lock is holding the turn. With a job ahead, the lock is
    // only asked about: whether the port stands free for it.
    std::unique_ptr<win::RootLock> lock;
    bool free = false;
    if (ahead.empty()) {
      switch (win::RootLock::Take(kTurnLockKind, name, &lock, &reason)) {
        case win::LockResult::kFailed:
          return fail(ERROR_LOCK_FAILED, PortText(port) + " cannot be taken in turn: " + reason);
        case win::LockResult::kHeld:
          if (queue && queue->port_taken) queue->port_taken();
          break;
        case win::LockResult::kTaken:
          break;
      }
    } else {
      const int held = win::RootLock::Held(kTurnLockKind, name, &reason);
      if (held < 0) return fail(ERROR_LOCK_FAILED, PortText(port) + " cannot be taken in turn: " + reason);
      free = held == 0;
      if (!free && queue->port_taken) queue->port_taken();
    }
    if (lock) {
      // Named afresh: its folder is made again when it was removed (with
      // run/, say) while this writer waited.
      auto writer = std::make_unique<TurnNoteWriter>(PortTurnFile(port), holder);
      if (!writer->Begin(win::GetTickCount64(), &reason))
        return fail(ERROR_LOCK_FAILED, PortText(port) + " cannot be taken in turn: " + reason);
      std::shared_ptr<PortTurn> turn(
          new PortTurn(std::move(lock), job_id, std::u16string(port), file, std::move(writer)));
      if (job_id != 0) {
        Held& held = HeldTurns();
        std::lock_guard<std::mutex> hold(held.mutex);
        held.turns[job_id] = turn;
      }
      *error = ERROR_SUCCESS;
      return turn;
    }
    if (const uint32_t e = cancelled ? cancelled() : 0) return fail(e, {});
    // The port stands free and the job ahead does not take it (its writer
    // stopped, or not yet at its first write): it is passed by this time,
    // and goes first again once the port has changed hands.
    if (!free) {
      free_time.Restart();
    } else if (free_time.Look() >= kPassByMs && queue->pass_by) {
      if (job_id != 0)
        LogJobEvent(job_id, ahead + " did not take the free port \"" + win::ToUtf8(port) + "\" within " +
                                std::to_string(kPassByMs / 1000) + " s: it is passed over this time");
      queue->pass_by();
      ahead_seen.clear();
      free_time.Restart();
      continue;
    }
    if (now - progress >= kPortTurnWaitMs ||
        std::chrono::steady_clock::now() - changed >= std::chrono::milliseconds(kPortTurnWaitMs)) {
      if (!ahead.empty()) {
        // The job ahead has not reached the port in all that time: it no
        // longer goes first. With no other job ahead the port is tried at
        // once (a holder that stood still as long still makes this wait
        // give up); the next job ahead is waited for afresh, as the queue
        // moved on.
        if (job_id != 0)
          LogJobEvent(job_id, ahead + " did not reach " + PortText(port) + " within " +
                                  std::to_string(kPortTurnWaitMs / 60000) + " minutes: it is passed over");
        queue->pass_over();
        ahead_seen.clear();
        continue;
      }
      return fail(ERROR_BUSY, PortText(port) + " stayed with " +
                                  (last_holder.empty() ? std::string("another writer") : last_holder) +
                                  " without progress for " + std::to_string(kPortTurnWaitMs / 60000) +
                                  " minutes: waiting for it was given up");
    }
    // The waiter's own locks (its job's writer) are kept as it waits.
    win::RootLock::KeepAll();
    looks.Add();
    std::this_thread::sleep_for(kTryStep);
  }
}

std::shared_ptr<PortTurn> PortTurn::HeldBy(uint32_t job_id) {
  Held& held = HeldTurns();
  std::lock_guard<std::mutex> hold(held.mutex);
  auto it = held.turns.find(job_id);
  return it == held.turns.end() ? nullptr : it->second.lock();
}

std::shared_ptr<PortTurn> PortTurn::LentHere(std::u16string_view port) {
  return t_lent && t_lent->file_ == PortTurnFile(port) ? t_lent : nullptr;
}

PortTurnLoan::PortTurnLoan(std::shared_ptr<PortTurn> turn) : turn_(std::move(turn)), before_(t_lent) {
  if (turn_) t_lent = turn_;
}

PortTurnLoan::~PortTurnLoan() {
  if (turn_) t_lent = std::move(before_);
}

uint64_t PortTurn::Looks(uint32_t job_id) {
  Held& held = HeldTurns();
  std::lock_guard<std::mutex> hold(held.mutex);
  const auto it = held.looks.find(job_id);
  return it == held.looks.end() ? 0 : it->second;
}

bool PortTurn::ProgressDue() {
  // Asked where the holder ticks: its locks are kept there.
  win::RootLock::KeepAll();
  std::lock_guard<std::mutex> hold(mutex_);
  return next_note_.Passed();
}

void PortTurn::Progress() {
  win::RootLock::KeepAll();
  std::lock_guard<std::mutex> hold(mutex_);
  if (!next_note_.Passed()) return;
  // A note whose folder was removed is written again in a folder made
  // anew, but never in a root made again since.
  if (win::RuntimeRootId() == root_) PortTurnFile(port_);
  note_->Stamp(win::GetTickCount64());
  next_note_ = win::Deadline(kNoteStepMs);
}

PortTurn::~PortTurn() {
  if (job_id_ != 0) {
    Held& held = HeldTurns();
    std::lock_guard<std::mutex> hold(held.mutex);
    auto it = held.turns.find(job_id_);
    if (it != held.turns.end() && it->second.expired()) held.turns.erase(it);
  }
  note_.reset();
  lock_.reset();  // lets the turn go
}

std::string PortTurnProblem(std::u16string_view port) {
  try {
    const std::filesystem::path file = PortTurnFile(port);
    {
      Held& held = HeldTurns();
      std::lock_guard<std::mutex> hold(held.mutex);
      if (const auto it = held.unusable.find(file.string()); it != held.unusable.end()) return it->second;
    }
    std::string why;
    ReadTurnNote(file, &why);
    if (why.empty() && win::RootLock::Held(kTurnLockKind, TurnLockName(port), &why) >= 0) why.clear();
    return why;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace spl
