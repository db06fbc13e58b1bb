#include "platform/parport/process_registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace par {

namespace {

std::filesystem::path RecordPath(pid_t pid, uint32_t handle) {
  char name[40];
  std::snprintf(name, sizeof name, "%ld-%08X", static_cast<long>(pid), handle);
  return win::RunFolder("parport-handles") / name;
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
  win::WriteFileAtomic(RecordPath(self, handle), std::to_string(*start) + "\n" + device_key + "\n");
}

void ForgetHandle(uint32_t handle) {
  std::error_code ec;
  std::filesystem::remove(RecordPath(::getpid(), handle), ec);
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
