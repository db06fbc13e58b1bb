#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/win/export.h"

namespace win {

namespace fs = std::filesystem;

// The count of changes made to the runtime root's files through the
// platform: one counter shared by every process of the root, which the
// platform's writers (WriteFileAtomic, FileReplacer) bump after each file
// they replace inside the root, and which code that removes such a file
// bumps through NoteRootChange. A reader may keep what it learnt of a file
// for as long as the count stays the same, so reading it again costs no
// system call. A file changed behind the platform's back is seen after the
// platform's next change. The count is never the same for two roots, nor
// for a root's folders made again; when the counter cannot be kept, every
// call answers a count never answered before, so nothing is kept.
WIN_API uint64_t RootChangeCount();
WIN_API void NoteRootChange();
// Bumps the count when p lies inside the runtime root.
WIN_API void NoteRootChangeOf(const fs::path& p);

// Remembers which files of the root were found missing, while the root's
// change count stands: for files only the platform's writers make, that
// are asked after far more often than they exist (a cancel mark, a fault
// to inject).
class WIN_API KnownAbsence {
 public:
  // True when no file is at p now.
  bool Absent(const fs::path& p);

 private:
  std::mutex lock_;
  std::unordered_map<std::string, uint64_t> absent_;  // path -> the count it was missing at
};

}  // namespace win
