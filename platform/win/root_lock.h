#pragma once
// Locks that decide among the processes of the runtime root who does a
// thing: who writes a port, whether a job's writer lives, which process is
// a model's status monitor. A lock is two record locks of open file
// descriptions, either of which keeps every other taker out: one on the
// file run/<kind>/<name> of the root (the one a person sees), one on a byte
// of the root's one range file, `<root>/locks`, at a place that a digest of
// "<kind>/<name>" gives. The kernel drops both when their holder's last
// descriptor closes, so a process that ends lets go at once however it
// ends, and nothing outside the root reaches them. The root is private
// (0700): no other account can hold a lock, or block one by holding its
// file, as it could an abstract socket name.
//
// A file removed or replaced under the root (by a cleaner of old files in
// /tmp, or a person clearing a "stuck" job) never lets a second holder in:
// a lock whose file lost its name keeps its other anchor, and its holder
// takes the name back at its next tick (Keep), which also keeps the files'
// times fresh so that a cleaner of old files never finds them old.
//
// Only a plain file of this user with no other name serves: a link, a
// folder, a FIFO or another user's file is never opened for a lock, and a
// take fails saying so (a holder leaves such a thing at its name alone and
// keeps its other anchor). A lock is asked about without being taken
// (Held), so asking never keeps its holder from taking it.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/win/export.h"

namespace win {

enum class LockResult {
  kTaken,   // this process holds the lock now
  kHeld,    // another holder has it
  kFailed,  // it cannot be had: *why says why
};

class WIN_API RootLock {
 public:
  // Takes the lock `name` of `kind` without waiting. kFailed sets *why to
  // "<file>: <reason>" (no root, a file that cannot serve).
  static LockResult Take(std::string_view kind, std::string_view name, std::unique_ptr<RootLock>* lock,
                         std::string* why = nullptr);
  // The same for a lock held only around a short step (FileLock): it has
  // no file of its own but a byte of each of the root's two range files,
  // `locks` and `run/file-locks`, so that the names it is taken for leave
  // no file behind, however its holder ends. Not kept by KeepAll.
  static LockResult TakeBrief(std::string_view kind, std::string_view name, std::unique_ptr<RootLock>* lock,
                              std::string* why = nullptr);
  // 1 when a holder has the lock, 0 when nobody does, -1 when it cannot be
  // told (*why).
  static int Held(std::string_view kind, std::string_view name, std::string* why = nullptr);
  // The lock's file.
  static std::filesystem::path File(std::string_view kind, std::string_view name);
  // The root's range file, and the byte of it that the lock holds.
  static std::filesystem::path RangeFile();
  static off_t RangeByte(std::string_view kind, std::string_view name);

  // Keeps every lock this process holds, as Keep does, at most once in
  // kKeepStepMs of real time: called where holders already tick (a job's
  // writes and its wait for its port, a monitor's tick), so that a file
  // removed under them is taken back within a tick.
  static void KeepAll();
  static constexpr uint32_t kKeepStepMs = 250;

  // Lets go; a lock taken with RemoveOnRelease removes its file first.
  ~RootLock();
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

  // Takes back a file of the lock that lost its name (removed, or replaced
  // by another plain file): the lock moves to the file at the name (made
  // when missing) while the other anchor still keeps every taker out. A
  // name that is no plain file of this user is left alone. Refreshes the
  // files' times when they are old.
  void Keep();

  // For locks of names used once (a job's): the file goes with the lock,
  // removed before the lock is let go, so a name nobody holds leaves no
  // file behind.
  void RemoveOnRelease() { remove_ = true; }
  const std::filesystem::path& file() const { return file_; }

 private:
  // One of the two record locks of a lock: byte `byte` of `file`.
  struct Anchor {
    enum Kind { kOwnFile, kRangeFile, kRunRangeFile } kind;
    std::filesystem::path file;
    off_t byte = 0;
    int fd = -1;
  };
  RootLock(Anchor first, Anchor second, std::string kind, std::string name, uint64_t root);
  static LockResult TakeAnchors(Anchor first, Anchor second, std::string_view kind, std::string_view name,
                                bool kept, std::unique_ptr<RootLock>* lock, std::string* why);
  // Where the anchor's file is now, its folder made again when removed.
  std::filesystem::path FileOf(const Anchor& a) const;
  std::mutex mutex_;     // Keep against Keep
  Anchor anchors_[2];    // taken in this order, let go in the other
  const std::filesystem::path file_;  // its own file (empty for a brief lock)
  const std::string kind_, name_;
  const uint64_t root_;  // the root it was taken in (RuntimeRootId)
  bool kept_ = false;    // among the locks KeepAll keeps
  bool remove_ = false;
};

}  // namespace win
