#include "platform/ui/input_idle.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/process.h"
#include "platform/win/root.h"

namespace ui {

namespace {
// One mark per process and root, a file named by the process id.
std::filesystem::path MarkOf(uint32_t process_id) { return win::RunFolder("input-idle") / std::to_string(process_id); }
}  // namespace

void MarkInputIdle() {
  static std::atomic<bool> marked{false};
  if (marked.exchange(true)) return;
  std::ofstream(MarkOf(static_cast<uint32_t>(::getpid()))) << "idle\n";
}

bool WaitForInputIdle(uint32_t process_id, uint32_t timeout_ms) {
  const win::Deadline deadline(timeout_ms);
  for (;;) {
    std::error_code ec;
    if (std::filesystem::exists(MarkOf(process_id), ec)) return true;
    if (!win::ProcessAlive(process_id) || deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace ui
