#include "platform/win/owned_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/win/file_util.h"
#include "platform/win/root_changes.h"
#include "platform/win/temp_file.h"

namespace win {

namespace {

namespace fs = std::filesystem;

// Making a file and taking its lock are two steps: the folder's lock keeps
// a reclaimer from finding the file between them.
fs::path FolderOf(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  fs::path folder = fs::path(p).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// One lock for each folder, however its path is spelt.
fs::path FolderLockName(const fs::path& dir) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(dir, ec);
  if (ec) real = fs::absolute(dir, ec).lexically_normal();
  return real / ".owned-files";
}

}  // namespace

HFILE CreateOwnedFile(const char* path, bool* exists) {
  if (exists) *exists = false;
  if (!path || !*path) return HFILE_ERROR;
  FileLock folder(FolderLockName(FolderOf(path)));
  if (!folder.held()) return HFILE_ERROR;
  const HFILE file = CreateNewFile(path, exists);
  if (file == HFILE_ERROR) return file;
  int st;
  do st = ::flock(file, LOCK_SH);
  while (st != 0 && errno == EINTR);
  return file;
}

size_t ReclaimOwnedFiles(const fs::path& dir, const std::function<bool(std::string_view name)>& wanted) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return 0;
  FileLock folder(FolderLockName(dir));
  if (!folder.held()) return 0;
  size_t removed = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (!wanted(name)) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Free to take for this process only when no other process holds it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(e.path().c_str()) == 0) {
      NoteRootChangeOf(e.path());
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace win
