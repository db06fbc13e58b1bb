/*
 * Keeps the list of running adapters as empty files in one folder, where the file name alone
 * carries process id and port. An adapter enlists itself, and whoever reads the list also clears
 * away entries whose process is gone. No lock is held across calls, so an entry can vanish at any
 * time and StillListed asks the system afresh.
 */
#include "platform/netbios/lan.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/win/root.h"

namespace nb::lan {

namespace {

std::string EntryName(pid_t pid, uint16_t port) { return std::to_string(pid) + "-" + std::to_string(port); }

bool ParseEntry(const std::string& name, Entry* e) {
  size_t dash = name.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == name.size()) return false;
  long pid = 0;
  unsigned port = 0;
  const char* s = name.data();
  auto a = std::from_chars(s, s + dash, pid);
  auto b = std::from_chars(s + dash + 1, s + name.size(), port);
  // from_chars stops at the first character that is no digit, so both end pointers must reach the
  // end of their part: 12-80x is refused.
  if (a.ec != std::errc() || a.ptr != s + dash || b.ec != std::errc() || b.ptr != s + name.size()) return false;
  if (pid <= 0 || port == 0 || port > 0xFFFF) return false;
  e->pid = static_cast<pid_t>(pid), e->port = static_cast<uint16_t>(port);
  return true;
}

// Signal 0 only probes; a failure such as EPERM still means that the process exists.
bool Ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Others must not be able to list a port here: a listed port is trusted
// to be an adapter of this user.
bool Private(const fs::path& dir) {
  struct stat st{};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

fs::path Folder() {
  const char* env = std::getenv("BREVANT_LAN");
  fs::path dir;
  if (env && *env) {
    dir = env;
    std::error_code ec;
    // Only a folder made here gets its mode set; one that exists is judged by Private as it
    // stands.
    if (!fs::exists(dir, ec) && fs::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
  } else {
    dir = win::RunFolder("netbios");
  }
  return !dir.empty() && Private(dir) ? dir : fs::path();
}

bool Enlist(const fs::path& folder, uint16_t port) {
  int fd = ::open((folder / EntryName(::getpid(), port)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void Delist(const fs::path& folder, uint16_t port) { ::unlink((folder / EntryName(::getpid(), port)).c_str()); }

std::vector<Entry> Listed(const fs::path& folder) {
  std::vector<Entry> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    Entry e;
    std::string name = it->path().filename().string();
    if (!ParseEntry(name, &e)) continue;
    if (Ended(e.pid)) {
      ::unlink(it->path().c_str());
      continue;
    }
    out.push_back(e);
  }
  return out;
}

bool StillListed(const fs::path& folder, const Entry& e) {
  struct stat st {};
  return !Ended(e.pid) && ::lstat((folder / EntryName(e.pid, e.port)).c_str(), &st) == 0;
}

}  // namespace nb::lan
