#include "platform/spooler/port_output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/spooler/spooler_types.h"
#include "platform/win/clock.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace spl {

namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\";
// How long a pipe reader may take nothing before the delivery fails.
constexpr uint64_t kPipeStallMs = 30000;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && win::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Replaced in one step, so a reader never sees half a job.
uint32_t CopyToFile(const fs::path& spool_file, const fs::path& target) {
  std::error_code ec;
  fs::path temp = target;
  temp += ".part";
  fs::copy_file(spool_file, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

bool SendAll(int socket, const uint8_t* data, size_t size) {
  uint64_t last_progress = win::GetTickCount64();
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= static_cast<size_t>(sent);
      last_progress = win::GetTickCount64();
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (win::GetTickCount64() - last_progress >= kPipeStallMs) return false;
    win::Sleep(1);
  }
  return true;
}

uint32_t SendToPipe(std::u16string_view name, const fs::path& spool_file) {
  const std::string path = PipePortPath(name).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.empty() || path.size() >= sizeof address.sun_path) return ERROR_WRITE_FAULT;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return ERROR_WRITE_FAULT;
  // Nobody listening: the pipe is not there.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return ERROR_WRITE_FAULT;

  Fd file(::open(spool_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return ERROR_WRITE_FAULT;
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ERROR_WRITE_FAULT;
    if (got == 0) return ERROR_SUCCESS;
    if (!SendAll(socket.get(), chunk.data(), static_cast<size_t>(got))) return ERROR_WRITE_FAULT;
  }
}

}  // namespace

fs::path PipePortPath(std::u16string_view pipe_name) { return win::NamedObjectPath("pipe", pipe_name); }

fs::path SimulatedPrinterDir(std::u16string_view port) {
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  return win::NamedObjectPath("printer", win::Fold(port));
}

bool IsFilePort(std::u16string_view port) {
  return win::EqualsNoCase(port, u"FILE:") || win::EqualsNoCase(port, u"FILE");
}

uint32_t DeliverJob(std::u16string_view port, std::u16string_view output_file, uint32_t job_id,
                    const fs::path& spool_file) {
  try {
    if (!output_file.empty()) return CopyToFile(spool_file, fs::path(win::ToUtf8(output_file)));
    if (!port.empty() && port.front() == u'/') return CopyToFile(spool_file, fs::path(win::ToUtf8(port)));
    if (IsFilePort(port)) return ERROR_WRITE_FAULT;
    if (StartsWithNoCase(port, kPipePrefix)) return SendToPipe(port.substr(kPipePrefix.size()), spool_file);

    const fs::path folder = SimulatedPrinterDir(port);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ERROR_WRITE_FAULT;
    return CopyToFile(spool_file, folder / ("job-" + std::to_string(job_id) + ".prn"));
  } catch (const std::exception&) {
    return ERROR_WRITE_FAULT;
  }
}

}  // namespace spl
