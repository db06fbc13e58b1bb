#include "platform/parport/process_registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>

#include "platform/win/file_util.h"
#include "platform/win/owned_file.h"
#include "platform/win/root.h"

namespace par {

namespace {

std::filesystem::path RecordFolder() { return win::RunFolder("parport-handles"); }

std::filesystem::path RecordPath(pid_t pid, uint32_t handle) {
  char name[40];
  std::snprintf(name, sizeof name, "%ld-%08X", static_cast<long>(pid), handle);
  return RecordFolder() / name;
}

// "<pid>-<8 hex digits>": the names of the records, and nothing else of
// the folder.
bool IsRecordName(std::string_view name) {
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 8) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (i != dash && !(std::isdigit(static_cast<unsigned char>(name[i])) ||
                       (i > dash && name[i] >= 'A' && name[i] <= 'F')))
      return false;
  return true;
}

// The records of this process, open: each holds its maker's lock
// (owned_file.h) for as long as the handle lives, so that the record of a
// process that died holding handles is known for a leftover by the next
// process that records one. Never destroyed: handles may be closed during
// static destruction.
struct Records {
  std::mutex mutex;
  std::map<uint32_t, int> open;
};

Records& OwnRecords() {
  static Records* records = new Records;
  return *records;
}

}  // namespace

std::optional<uint64_t> ProcessStart(pid_t pid, bool* other_user) {
  if (other_user) *other_user = false;
  if (pid <= 0) return std::nullopt;
  const std::string dir = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
  if (st.st_uid != ::geteuid()) {
    if (other_user) *other_user = true;
    return std::nullopt;
  }
  std::ifstream in(dir + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold anything: the fields follow the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string state, field;
  fields >> state;
  if (state == "Z" || state == "X") return std::nullopt;
  // Field 22, the start time; fields 3..21 come before it.
  for (int i = 4; i <= 21 && fields >> field; ++i) {
  }
  uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

void RecordHandle(uint32_t handle, const std::string& device_key) {
  const pid_t self = ::getpid();
  const auto start = ProcessStart(self);
  if (!start) return;
  // The records of processes that died holding handles (killed) go first.
  ReclaimRecords();
  const std::filesystem::path path = RecordPath(self, handle);
  const win::HFILE fd = win::CreateOwnedFile(path.c_str());
  if (fd == win::HFILE_ERROR) return;
  const std::string text = std::to_string(*start) + "\n" + device_key + "\n";
  if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    ::unlink(path.c_str());
    ::close(fd);
    return;
  }
  Records& r = OwnRecords();
  std::lock_guard<std::mutex> hold(r.mutex);
  if (const auto it = r.open.find(handle); it != r.open.end()) ::close(it->second);
  r.open[handle] = fd;
}

void ReclaimRecords() { win::ReclaimOwnedFiles(RecordFolder(), IsRecordName); }

void ForgetHandle(uint32_t handle) {
  int fd = -1;
  {
    Records& r = OwnRecords();
    std::lock_guard<std::mutex> hold(r.mutex);
    const auto it = r.open.find(handle);
    if (it == r.open.end()) return;
    fd = it->second;
    r.open.erase(it);
  }
  // Removed before its lock goes: a reclaimer never takes a live record.
  std::error_code ec;
  std::filesystem::remove(RecordPath(::getpid(), handle), ec);
  ::close(fd);
}

std::optional<std::string> HeldDevice(pid_t pid, uint64_t start, uint32_t handle) {
  const auto text = win::ReadFile(RecordPath(pid, handle));
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  uint64_t recorded = 0;
  std::string key;
  if (!(in >> recorded >> key) || recorded != start) return std::nullopt;
  return key;
}

}  // namespace par
