#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// An exclusive lock, between threads and processes alike, named by the file
// it guards; taken on construction, released on destruction or when the
// holding process dies.
class WIN_API FileLock {
 public:
  explicit FileLock(const fs::path& guarded);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Whole-file read; nullopt when the file cannot be read.
WIN_API std::optional<std::string> ReadFile(const fs::path& p);

// Replaces the file in one step (a temporary beside it, then rename), so a
// crash leaves either the old or the new contents, never half a file.
WIN_API Status WriteFileAtomic(const fs::path& p, std::string_view data);

}  // namespace win
