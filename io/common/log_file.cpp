#include "io/common/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/drives.h"

namespace io {

namespace {

bool IsDriveLetterPath(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool IsBareName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos;
}

}  // namespace

std::filesystem::path LogFilePath(std::string_view name) {
  if (!IsDriveLetterPath(name) && !IsBareName(name)) return {};
  return win::DrivePath(name);
}

bool AppendToNamedFile(std::string_view name, std::string_view text) {
  const auto path = LogFilePath(name);
  if (path.empty()) return false;
  // Never through a link, and never blocked on a pipe put in its place.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // One write, so that lines of several processes never interleave.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

}  // namespace io
