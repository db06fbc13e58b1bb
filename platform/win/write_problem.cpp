#include "platform/win/write_problem.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win/root.h"

namespace win {

namespace fs = std::filesystem;

namespace {

std::string Said(const fs::path& where, const char* why) { return where.string() + ": " + why; }

}  // namespace

std::string WriteProblem(const fs::path& file, bool makes_folders) {
  // Something at the name that is no file is never replaced.
  if (struct stat at {}; ::lstat(file.c_str(), &at) == 0 && !S_ISREG(at.st_mode) && !S_ISLNK(at.st_mode))
    return Said(file, S_ISDIR(at.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  // The nearest part of the path that is there: a writer makes the
  // folders below it, so that one must take new entries.
  struct stat st {};
  for (;;) {
    if (::stat(dir.c_str(), &st) == 0) break;
    if (errno != ENOENT || !makes_folders) return Said(dir, std::strerror(errno));
    const fs::path up = dir.parent_path();
    if (up.empty() || up == dir) return {};
    dir = up;
  }
  if (!S_ISDIR(st.st_mode)) return Said(dir, std::strerror(ENOTDIR));
  if (const long most = ::pathconf(dir.c_str(), _PC_NAME_MAX); most > 0 && file.filename().string().size() > size_t(most))
    return Said(file, std::strerror(ENAMETOOLONG));
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return Said(dir, std::strerror(errno));
  struct statvfs fsst {};
  if (::statvfs(dir.c_str(), &fsst) == 0 && (fsst.f_bavail == 0 || (fsst.f_files != 0 && fsst.f_favail == 0)))
    return Said(dir, std::strerror(ENOSPC));
  return {};
}

std::string RootWriteProblem() {
  for (const fs::path& dir : {SpoolDir(), WindowsDir(), RegistryDir(), RunDir(), TempDir()})
    if (std::string why = WriteProblem(dir / "x"); !why.empty()) return why;
  return {};
}

}  // namespace win
