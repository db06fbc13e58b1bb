#include "platform/win/driver_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/write_problem.h"

namespace win {

namespace fs = std::filesystem;

namespace {

bool HoldsDriver(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "libdrvshim.so", ec);
}

// A filler links a hundred entries or so: one that holds the folder longer
// than this is stopped or stuck.
constexpr uint32_t kFillWaitMs = 30000;

// The folder itself is the lock: flock on its descriptor, released when
// the descriptor closes (also when the holder dies).
class FolderLock {
 public:
  FolderLock(const fs::path& folder, std::string* error) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      *error = "cannot open " + folder.string() + ": " + std::strerror(errno);
      return;
    }
    const Deadline end(kFillWaitMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      if ((e != EWOULDBLOCK && e != EINTR) || end.Passed()) {
        *error = e == EWOULDBLOCK || e == EINTR ? "another process kept filling " + folder.string() + " too long"
                                                : "cannot lock " + folder.string() + ": " + std::strerror(e);
        ::close(fd_);
        fd_ = -1;
        return;
      }
      Sleep(1);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A root's folder, and the root itself when it is made here: for this user
// alone whatever the umask.
bool MakeFolder(const fs::path& to, std::string* error) {
  std::error_code ec;
  if (Ok(MakePrivateDirs(to)) || fs::is_directory(to, ec)) return true;
  const std::string place = WriteProblem(to);
  *error = "cannot make " + to.string() + (place.empty() ? "" : ": " + place);
  return false;
}

}  // namespace

fs::path BuildDriverFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path own = self.parent_path();
  if (HoldsDriver(own)) return own;
  const fs::path beside = own.parent_path() / "drivers";
  return HoldsDriver(beside) ? beside : fs::path();
}

bool LinkDriverFolder(const fs::path& from, const fs::path& to, std::string* error) {
  if (!MakeFolder(to, error)) return false;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(from, ec)) {
    const fs::path link = to / e.path().filename();
    std::error_code each;
    if (fs::exists(fs::symlink_status(link, each))) continue;
    const fs::path target = fs::is_symlink(e.symlink_status(each)) ? fs::read_symlink(e.path(), each) : fs::path();
    each.clear();
    fs::create_symlink(!target.empty() && target.is_relative() ? target : e.path(), link, each);
    // Another process filling the folder made the link first: kept.
    if (std::error_code again; each == std::errc::file_exists && fs::is_symlink(fs::symlink_status(link, again)))
      continue;
    if (each) {
      *error = "cannot link " + link.string() + " to " + e.path().string() + ": " + each.message();
      return false;
    }
  }
  if (ec) {
    *error = "cannot read " + from.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool FillDriverFolder(const fs::path& from, const fs::path& to, const std::function<bool()>& filled,
                      std::string* error) {
  if (!MakeFolder(to, error)) return false;
  const FolderLock lock(to, error);
  if (!lock.held()) return false;
  if (filled && filled()) return true;
  return LinkDriverFolder(from, to, error);
}

}  // namespace win
