#pragma once
// Locks that decide among the processes of the runtime root who does a
// thing: who writes a port, whether a job's writer lives, which process is
// a model's status monitor. A lock is a record lock of an open file
// description on a file in the root's run/<kind>/: the kernel drops it when
// its holder's last descriptor closes, so a process that ends lets go at
// once however it ends, and nothing outside the root reaches it. The root
// is private (0700): no other account can hold a lock, or block one by
// holding its file, as it could an abstract socket name.
//
// Only a plain file of this user with no other name serves: a link, a
// folder, a FIFO or another user's file is never opened for a lock, and the
// lock fails saying so. A lock is asked about without being taken (Held),
// so asking never keeps its holder from taking it.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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
  // 1 when a holder has the lock, 0 when nobody does (or its file is not
  // there), -1 when it cannot be told (*why).
  static int Held(std::string_view kind, std::string_view name, std::string* why = nullptr);
  // The lock's file.
  static std::filesystem::path File(std::string_view kind, std::string_view name);

  // Lets go; a lock taken with RemoveOnRelease removes its file first.
  ~RootLock();
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

  // For locks of names used once (a job's): the file goes with the lock,
  // removed before the lock is let go, so a name nobody holds leaves no
  // file behind.
  void RemoveOnRelease() { remove_ = true; }
  const std::filesystem::path& file() const { return file_; }

 private:
  RootLock(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
  int fd_;
  std::filesystem::path file_;
  bool remove_ = false;
};

}  // namespace win
