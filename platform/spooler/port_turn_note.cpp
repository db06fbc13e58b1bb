#include "platform/spooler/port_turn_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace spl {

namespace {

// Why an open of the name failed, in words.
std::string OpenFailure(int error) {
  switch (error) {
    case ELOOP:
      return "it is a symbolic link";
    case EISDIR:
      return "it is a folder";
    case EACCES:
    case EPERM:
      return "it may not be used (permission denied)";
    default:
      return std::strerror(error);
  }
}

// Why the open file cannot serve as the note; empty when it can.
std::string Unfit(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISFIFO(st.st_mode)) return "it is a FIFO";
  if (S_ISSOCK(st.st_mode)) return "it is a socket";
  if (!S_ISREG(st.st_mode)) return "it is a device, not a plain file";
  // Another name of the same file could be any file of the user's: it is
  // never written over.
  if (st.st_nlink != 1) return "it has other names (a hard link to another file)";
  if (st.st_uid != ::geteuid()) return "it belongs to another user";
  if (!(st.st_mode & S_IWUSR)) return "it is read-only";
  return {};
}

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Same file (device and inode) as the open one.
bool SameFile(int fd, const std::filesystem::path& name) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

std::optional<TurnNote> ReadTurnNote(const std::filesystem::path& file, std::string* why) {
  const int fd = ::open(file.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    if (errno != ENOENT) *why = file.string() + ": " + OpenFailure(errno);
    return std::nullopt;
  }
  if (std::string unfit = Unfit(fd); !unfit.empty()) {
    ::close(fd);
    *why = file.string() + ": " + unfit;
    return std::nullopt;
  }
  char text[512];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  const std::string_view note(text, static_cast<size_t>(n));
  const size_t end = note.find('\n');
  if (end == std::string_view::npos || note.size() < end + 1 + kStampDigits + 1 ||
      note[end + 1 + kStampDigits] != '\n')
    return std::nullopt;
  TurnNote read;
  read.holder = std::string(note.substr(0, end));
  for (char c : note.substr(end + 1, kStampDigits)) {
    if (c < '0' || c > '9') return std::nullopt;
    read.stamp = read.stamp * 10 + static_cast<uint64_t>(c - '0');
  }
  return read;
}

TurnNoteWriter::~TurnNoteWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool TurnNoteWriter::OpenAtName(std::string* why) {
  const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600);
  // A file that may be made is missing only when its folder is.
  std::string unfit = fd >= 0         ? Unfit(fd)
                      : errno == ENOENT ? "its folder " + file_.parent_path().string() + " is gone (removed meanwhile)"
                                        : OpenFailure(errno);
  if (!unfit.empty()) {
    if (fd >= 0) ::close(fd);
    if (why) *why = file_.string() + ": " + unfit;
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  // What another holder left is no part of this one's note; a tail that
  // stays is never read (the note ends at its stamp's line).
  [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
  return true;
}

bool TurnNoteWriter::Write(uint64_t stamp) {
  std::string digits = std::to_string(stamp);
  if (digits.size() < kStampDigits) digits.insert(0, kStampDigits - digits.size(), '0');
  const std::string note = holder_ + "\n" + digits + "\n";
  return ::pwrite(fd_, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size());
}

bool TurnNoteWriter::Begin(uint64_t stamp, std::string* why) {
  for (char& c : holder_)
    if (c == '\n') c = ' ';
  if (!OpenAtName(why)) return false;
  if (Write(stamp)) return true;
  if (why) *why = file_.string() + ": it cannot be written: " + std::strerror(errno);
  return false;
}

void TurnNoteWriter::Stamp(uint64_t stamp) {
  if (fd_ < 0) return;
  if (!SameFile(fd_, file_) && !OpenAtName(nullptr)) return;
  Write(stamp);
}

}  // namespace spl
