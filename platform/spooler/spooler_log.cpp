#include "platform/spooler/spooler_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "platform/win/root.h"

namespace spl {

std::filesystem::path SpoolerLogPath() { return win::SpoolDir() / "spooler.log"; }

void LogJobEvent(uint32_t job_id, const std::string& what) {
  static std::mutex* lock = new std::mutex;
  try {
    const std::string line = "job " + std::to_string(job_id) + ": " + what + "\n";
    std::lock_guard<std::mutex> hold(*lock);
    const int fd = ::open(SpoolerLogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per line, so lines of several processes never interleave.
    [[maybe_unused]] const ssize_t done = ::write(fd, line.data(), line.size());
    ::close(fd);
  } catch (const std::exception&) {
    // A log that cannot be written loses the line, never the job.
  }
}

}  // namespace spl
