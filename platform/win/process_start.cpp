/*
 * Tells processes apart by boot id, start tick and pid, read from /proc, so that a reused pid is
 * not taken for the earlier process. StartOfProcess makes such a record, StartText and
 * StartFromText carry it as text, and StillRuns reads the pid again and compares. Records of
 * different boots have no order.
 */
#include "platform/win/process_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/win/file_util.h"

namespace win {

namespace {

const std::string& BootId() {
  // Read once: a failed read stays empty for the life of this process, and no start is then
  // reported.
  static const std::string id = [] {
    std::string text = ReadFile("/proc/sys/kernel/random/boot_id").value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }();
  return id;
}

struct Stat {
  uint32_t parent = 0;
  uint64_t start = 0;
};

// "pid (name) state ppid ...": the name may hold anything, so the fields
// are counted after the last ')'; the state is the 3rd, the parent the 4th,
// the start the 22nd. Nothing for an ended process.
std::optional<Stat> ReadStat(uint32_t pid) {
  const std::optional<std::string> stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "7 (a) b) S 1" this leaves "S 1", so counting begins at field 3.
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  Stat out;
  for (int n = 3; fields >> field; ++n) {
    if (n == 3 && (field == "Z" || field == "X")) return std::nullopt;
    if (n == 4) out.parent = static_cast<uint32_t>(std::strtoul(field.c_str(), nullptr, 10));
    if (n == 22) {
      out.start = std::strtoull(field.c_str(), nullptr, 10);
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessStart> StartOfProcess(uint32_t pid) {
  if (pid == 0 || BootId().empty()) return std::nullopt;
  const auto stat = ReadStat(pid);
  if (!stat) return std::nullopt;
  return ProcessStart{BootId(), stat->start, pid};
}

bool StartedBefore(const ProcessStart& a, const ProcessStart& b) {
  if (a.boot != b.boot || a.boot.empty()) return false;
  // Starts within one tick are ranked by pid.
  return a.ticks != b.ticks ? a.ticks < b.ticks : a.pid < b.pid;
}

uint64_t MsBefore(const ProcessStart& a, const ProcessStart& b) {
  // Also keeps the unsigned subtraction below from wrapping. At 100 ticks a second, 250 ticks give
  // 2500 ms.
  if (!StartedBefore(a, b)) return 0;
  static const long per_second = ::sysconf(_SC_CLK_TCK);
  return (b.ticks - a.ticks) * 1000 / static_cast<uint64_t>(per_second > 0 ? per_second : 100);
}

bool StillRuns(const ProcessStart& start) {
  const auto now = StartOfProcess(start.pid);
  // The pid chose the entry, so boot and ticks settle it; an ended but unreaped process counts as
  // gone.
  return now && now->boot == start.boot && now->ticks == start.ticks;
}

std::string StartText(const ProcessStart& start) {
  return start.boot + ' ' + std::to_string(start.ticks) + ' ' + std::to_string(start.pid);
}

std::optional<ProcessStart> StartFromText(const std::string& text) {
  std::istringstream in(text);
  ProcessStart start;
  // An empty boot id fails here: " 5 7" reads 5 as the boot and 7 as the ticks, leaving no pid.
  if (!(in >> start.boot >> start.ticks >> start.pid) || start.pid == 0) return std::nullopt;
  return start;
}

std::vector<ProcessStart> ChildrenOf(uint32_t parent) {
  std::vector<ProcessStart> out;
  std::error_code ec;
  // A listing error ends the loop with the children found so far; a process that ends meanwhile is
  // skipped by ReadStat.
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const uint32_t pid = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
    const auto stat = ReadStat(pid);
    if (stat && stat->parent == parent && !BootId().empty()) out.push_back({BootId(), stat->start, pid});
  }
  return out;
}

std::optional<std::pair<uint64_t, uint64_t>> ProgramOf(uint32_t pid) {
  struct stat st {};
  if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &st) != 0) return std::nullopt;
  // Device and inode name the executable file itself, whatever path it was started by.
  return std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

std::vector<std::string> ArgumentsOf(uint32_t pid) {
  std::vector<std::string> out;
  const std::optional<std::string> text = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  if (!text) return out;
  // Empty arguments are kept: a, NUL, NUL, b, NUL gives "a", "" and "b". Text after the last NUL
  // becomes a final argument.
  for (size_t at = 0; at < text->size();) {
    const size_t end = text->find('\0', at);
    out.push_back(text->substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace win
