#include "platform/win/drive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "platform/win/root.h"

namespace win {

fs::path DrivePath(std::string_view path) {
  char drive = 'c';
  if (path.size() >= 2 && path[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(path[0]))) return {};
    drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    path.remove_prefix(2);
  }
  fs::path native = RuntimeRoot() / "drives" / std::string(1, drive);
  std::error_code ec;
  fs::create_directories(native, ec);
  bool named = false;
  while (!path.empty()) {
    const size_t end = path.find_first_of("\\/");
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
    if (part.empty()) continue;
    if (part == "." || part == "..") return {};
    native /= std::string(part);
    named = true;
  }
  return named ? native : fs::path{};
}

HFILE CreateNewFile(const fs::path& path) {
  if (path.empty()) return HFILE_ERROR;
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? HFILE_ERROR : fd;
}

}  // namespace win
