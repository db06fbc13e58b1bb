#pragma once
#include <filesystem>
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

// An exclusive lock, between threads and processes alike, named by the file
// it guards; taken on construction within the bound (on the platform
// clock), released on destruction or when the holding process dies.
class WIN_API FileLock {
 public:
  explicit FileLock(const fs::path& guarded, uint32_t timeout_ms = kFileLockWaitMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // Ok when held; Timeout when the holder kept it past the bound; IoError.
  Status status() const { return status_; }

 private:
  int fd_ = -1;
  Status status_ = Status::IoError;
};

// Whole-file read; nullopt when the file cannot be read.
WIN_API std::optional<std::string> ReadFile(const fs::path& p);

// Replaces the file in one step (a temporary beside it, then rename), so a
// crash leaves either the old or the new contents, never half a file. The
// file is private to the user (0600); missing folders are made (0700).
WIN_API Status WriteFileAtomic(const fs::path& p, std::string_view data);

// Makes the folder and whatever is missing above it, each private to the
// user (0700); folders that exist keep their mode. Refused when the folder
// is then a link, not a folder, or another user's.
WIN_API Status MakePrivateDirs(const fs::path& dir);

}  // namespace win
