#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// How long a FileLock waits for its holder: holders only read and rewrite
// a small file, so a holder that takes longer is stopped or stuck.
inline constexpr uint32_t kFileLockWaitMs = 10000;
// The kind of the root's locks that FileLock takes.
inline constexpr char kFileLockKind[] = "locks";

class RootLock;

// An exclusive lock, between threads and processes alike, named by the file
// it guards; taken on construction within the bound (on the platform
// clock), released on destruction or when the holding process dies. It is
// a brief lock of the root (RootLock::TakeBrief) of the kind "locks": it
// makes no file of its own, and a file removed under it lets nobody in.
class WIN_API FileLock {
 public:
  explicit FileLock(const fs::path& guarded, uint32_t timeout_ms = kFileLockWaitMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return lock_ != nullptr; }
  // Ok when held; Timeout when the holder kept it past the bound; IoError.
  Status status() const { return status_; }

 private:
  std::unique_ptr<RootLock> lock_;
  Status status_ = Status::IoError;
};

// Whole-file read; nullopt when the file cannot be read.
WIN_API std::optional<std::string> ReadFile(const fs::path& p);

// Reads a file that a user or outside data names: only a regular file (a
// FIFO or device could block or never end, a folder is no input), opened
// without waiting, read a piece at a time and never past max_bytes, so
// memory follows the file's length and the bytes that came, never a size
// its contents claim. After each piece `enough` (may be null) sees what was
// read and may end the read early. nullopt with the reason in *why (may be
// null).
WIN_API std::optional<std::string> ReadInputFile(const fs::path& p, size_t max_bytes, std::string* why,
                                                 const std::function<bool(std::string_view)>& enough = nullptr);
// Why the path cannot be read as an input file (it is missing, a folder,
// a device, FIFO or socket); empty for a regular file. For callers that
// hand the path on to a reader of their own.
WIN_API std::string InputFileProblem(const fs::path& p);
// The same for an open descriptor, such as standard input (a pipe is
// taken here: it ends when its writer closes it).
WIN_API std::optional<std::string> ReadInputFd(int fd, size_t max_bytes, std::string* why,
                                               const std::function<bool(std::string_view)>& enough = nullptr);

// Replaces the file in one step (a temporary beside it, then rename), so a
// crash leaves either the old or the new contents, never half a file. The
// file is private to the user (0600); missing folders are made (0700).
// Refused when something other than a file or link is at the name (a
// device, FIFO or folder is never replaced); *why (may be null) gets the
// reason of a failure.
WIN_API Status WriteFileAtomic(const fs::path& p, std::string_view data, std::string* why);
WIN_API Status WriteFileAtomic(const fs::path& p, std::string_view data);

// Makes the folder and whatever is missing above it, each private to the
// user (0700); folders that exist keep their mode. Refused when the folder
// is then a link, not a folder, or another user's.
WIN_API Status MakePrivateDirs(const fs::path& dir);

}  // namespace win
