#include "platform/win/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace win {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string HeldFolderPath(const std::filesystem::path& folder) {
  struct stat named {};
  if (folder.empty() || ::stat(folder.c_str(), &named) != 0 || !S_ISDIR(named.st_mode)) return {};
  static std::mutex lock;
  // Never destroyed: names handed out stay good while the process exits.
  static auto* held = new std::map<std::string, int>;
  std::lock_guard<std::mutex> guard(lock);
  int& fd = held->try_emplace(folder.native(), -1).first->second;
  struct stat open_folder {};
  if (fd < 0 || ::fstat(fd, &open_folder) != 0 || !SameFile(open_folder, named)) {
    int opened;
    do opened = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) return {};
    // The descriptor held before (a folder since replaced) stays open.
    fd = opened;
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace win
