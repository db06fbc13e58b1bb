#include "platform/printer/control_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace printer {

namespace {
// No list of fault names is longer.
constexpr size_t kMaxText = 4096;
}  // namespace

ControlFile::ControlFile(std::filesystem::path path) : path_(std::move(path)) {
  std::filesystem::path folder = path_.parent_path();
  if (folder.empty()) folder = ".";
  watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ < 0) {
    error_ = path_.string() + ": cannot watch it: " + std::strerror(errno);
  } else if (::inotify_add_watch(watch_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    // The folder, not the file: a file made anew or moved into place
    // counts as a write too.
    error_ = path_.string() + ": cannot watch its folder " + folder.string() + ": " + std::strerror(errno);
    ::close(watch_);
    watch_ = -1;
  }
  // Read once the watch is on: a write from then on is an event as well.
  start_ = Read(&start_problem_);
}

ControlFile::~ControlFile() {
  if (watch_ >= 0) ::close(watch_);
}

std::optional<Faults> ControlFile::Read(std::string* problem) {
  // Never blocks on a FIFO or a device put in the file's place.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // gone again: no fault named
  struct stat st{};
  std::string text;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    char buffer[kMaxText];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, static_cast<size_t>(n));
    else if (n < 0) regular = false;
  }
  ::close(fd);
  if (!regular) {
    if (problem) *problem = path_.string() + ": is not a regular file";
    return std::nullopt;
  }
  Faults faults = 0;
  if (const std::string why = ReadFaultList(text, &faults); !why.empty()) {
    if (problem) *problem = path_.string() + ": " + why;
    return std::nullopt;
  }
  return faults;
}

std::optional<Faults> ControlFile::Poll(Faults shown, int wait_ms, std::string* problem) {
  if (first_) {
    first_ = false;
    // What the file says at start is the printer's state then; a clear
    // there was written before the printer started, and counts as a write:
    // it clears the first fault that comes.
    if (problem && !start_problem_.empty()) *problem = start_problem_;
    if (start_) {
      if (*start_) return start_;
      pending_clear_ = true;
    }
  }
  std::optional<Faults> result;
  if (watch_ >= 0) {
    pollfd p{watch_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) > 0) {
      alignas(inotify_event) char events[4096];
      const std::string name = path_.filename().string();
      ssize_t n;
      while ((n = ::read(watch_, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(events + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          if (e->len == 0 || name != e->name) continue;
          // One read for each write, in order; the last one read decides.
          const std::optional<Faults> written = Read(problem);
          if (!written) continue;
          if (*written == 0 && shown == 0) {
            pending_clear_ = true;
            result.reset();
          } else {
            pending_clear_ = false;
            result = written;
            shown = *written;
          }
        }
      }
    }
  }
  if (!result && pending_clear_ && shown != 0) {
    pending_clear_ = false;
    result = Faults{0};
  }
  return result;
}

}  // namespace printer
