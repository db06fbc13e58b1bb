#include "platform/ui/input_idle.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/process.h"
#include "platform/win/root.h"

namespace ui {

namespace {

// One mark per process and root, a file named by the process id.
std::filesystem::path MarkOf(uint32_t process_id) { return win::RunFolder("input-idle") / std::to_string(process_id); }

// When the process started (clock ticks since boot), which a later process
// that is given the same id cannot share: the mark's key. Empty when the
// process is gone.
std::string StartOf(uint32_t process_id) {
  std::string why;
  const auto stat = win::ReadInputFile("/proc/" + std::to_string(process_id) + "/stat", 4096, &why);
  if (!stat) return {};
  // The name in parentheses may hold anything; the fields follow its end.
  const size_t name_end = stat->rfind(')');
  if (name_end == std::string::npos) return {};
  std::istringstream fields(stat->substr(name_end + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) return field;
  return {};
}

void RemoveOwnMark() {
  std::error_code ec;
  std::filesystem::remove(MarkOf(static_cast<uint32_t>(::getpid())), ec);
}

}  // namespace

void MarkInputIdle() {
  // Once per process: a child forked after its parent marked marks itself.
  static std::atomic<uint32_t> marked{0};
  const uint32_t self = static_cast<uint32_t>(::getpid());
  if (marked.exchange(self) == self) return;
  if (win::Ok(win::WriteFileAtomic(MarkOf(self), StartOf(self)))) std::atexit(RemoveOwnMark);
}

bool WaitForInputIdle(uint32_t process_id, uint32_t timeout_ms) {
  const win::Deadline deadline(timeout_ms);
  const std::string start = StartOf(process_id);
  for (;;) {
    // A mark left by an earlier process of the same id has another key.
    if (!start.empty()) {
      const auto mark = win::ReadFile(MarkOf(process_id));
      if (mark && *mark == start) return true;
    }
    if (!win::ProcessAlive(process_id) || deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace ui
