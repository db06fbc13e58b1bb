#include "platform/parport/port_calls.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/parport/device.h"
#include "platform/parport/process_registry.h"
#include "platform/parport/wire.h"
#include "platform/win/clock.h"
#include "platform/win/last_error.h"
#include "platform/win/local_socket.h"
#include "platform/win/text.h"

namespace par {

namespace {

// How long a device may take to answer one request.
constexpr uint32_t kDeviceAnswerMs = 5000;
// A write goes to the device in pieces of at most this much.
constexpr uint32_t kWritePiece = 65536;
// Between rounds of a write the device does not take, or of a read that
// finds nothing.
constexpr auto kRetryStep = std::chrono::milliseconds(1);

struct Object {
  enum Kind { kFile, kProcess } kind = kFile;
  std::mutex io;  // one request at a time on a handle
  int fd = -1;
  bool broken = false;
  std::string key;
  CommTimeouts timeouts;
  Dcb dcb;
  pid_t pid = 0;
  uint64_t start = 0;
  ~Object() {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex g_lock;
std::unordered_map<Handle, std::shared_ptr<Object>>& Table() {
  static auto* table = new std::unordered_map<Handle, std::shared_ptr<Object>>();
  return *table;
}
// Values are never given twice in a process, so a stale value reaches
// nothing.
Handle g_next = 0x100;

int Fail(uint32_t error) {
  win::SetLastError(error);
  return 0;
}

Handle Add(std::shared_ptr<Object> o) {
  std::lock_guard<std::mutex> g(g_lock);
  const Handle h = g_next;
  g_next += 4;
  Table()[h] = std::move(o);
  return h;
}

std::shared_ptr<Object> Find(Handle h, Object::Kind kind) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Table().find(h);
  if (it == Table().end() || it->second->kind != kind) {
    win::SetLastError(win::kErrorInvalidHandle);
    return nullptr;
  }
  return it->second;
}

// One request and its answer, under the handle's lock. A device that does
// not answer in time, or has gone, leaves the handle broken.
std::optional<wire::Frame> Ask(Object& o, uint32_t op, uint32_t a, uint32_t b, const void* data, uint32_t length) {
  if (o.broken) {
    win::SetLastError(win::kErrorGenFailure);
    return std::nullopt;
  }
  if (wire::Send(o.fd, op, a, b, static_cast<const uint8_t*>(data), length)) {
    auto answer = wire::Receive(o.fd, win::Deadline::RealTime(kDeviceAnswerMs));
    if (answer) {
      if (!answer->w0) win::SetLastError(answer->w1);
      return answer;
    }
  }
  o.broken = true;
  win::SetLastError(win::kErrorSemTimeout);
  return std::nullopt;
}

std::shared_ptr<Object> OpenDevice(const std::string& key) {
  auto o = std::make_shared<Object>();
  o->key = key;
  o->fd = win::ConnectLocal(DeviceSocketPath(key));
  if (o->fd < 0) {
    win::SetLastError(win::kErrorFileNotFound);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(o->io);
  const auto answer = Ask(*o, wire::kOpen, static_cast<uint32_t>(::getpid()), 0, nullptr, 0);
  if (!answer || !answer->w0) return nullptr;
  return o;
}

Handle AddFile(std::shared_ptr<Object> o) {
  const std::string key = o->key;
  const Handle h = Add(std::move(o));
  RecordHandle(h, key);
  return h;
}

uint32_t TotalTimeout(uint32_t constant, uint32_t multiplier, uint32_t count) {
  const uint64_t total = uint64_t(constant) + uint64_t(multiplier) * count;
  return static_cast<uint32_t>(std::min<uint64_t>(total, win::kInfinite - 1));
}

}  // namespace

Handle CreateFileW(const char16_t* name, uint32_t, uint32_t, void*, uint32_t, uint32_t, Handle) {
  if (!name) {
    win::SetLastError(win::kErrorInvalidParameter);
    return kInvalidHandle;
  }
  const std::string key = DeviceKey(name);
  if (key.empty()) {
    win::SetLastError(win::kErrorFileNotFound);
    return kInvalidHandle;
  }
  auto o = OpenDevice(key);
  return o ? AddFile(std::move(o)) : kInvalidHandle;
}

int WriteFile(Handle h, const void* data, uint32_t count, uint32_t* written, void*) {
  if (!written || (!data && count)) return Fail(win::kErrorInvalidParameter);
  *written = 0;
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  std::lock_guard<std::mutex> g(o->io);
  const uint32_t limit =
      TotalTimeout(o->timeouts.WriteTotalTimeoutConstant, o->timeouts.WriteTotalTimeoutMultiplier, count);
  const win::Deadline deadline(limit ? limit : win::kInfinite);
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (*written < count) {
    const uint32_t piece = std::min(count - *written, kWritePiece);
    const auto answer = Ask(*o, wire::kWrite, 0, 0, bytes + *written, piece);
    if (!answer) return 0;
    *written += std::min(answer->w2, piece);
    if (!answer->w0) return 0;
    if (*written == count || answer->w1 == wire::kWriteEnded) break;
    if (deadline.Passed()) return Fail(win::kErrorPrinterTimeout);
    if (answer->w2 == 0) std::this_thread::sleep_for(kRetryStep);
  }
  return 1;
}

int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read, void*) {
  if (!read || (!buffer && count)) return Fail(win::kErrorInvalidParameter);
  *read = 0;
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  std::lock_guard<std::mutex> g(o->io);
  const win::Deadline deadline(
      TotalTimeout(o->timeouts.ReadTotalTimeoutConstant, o->timeouts.ReadTotalTimeoutMultiplier, count));
  for (;;) {
    const auto answer = Ask(*o, wire::kRead, count, 0, nullptr, 0);
    if (!answer || !answer->w0) return 0;
    const uint32_t got = std::min<uint32_t>(count, static_cast<uint32_t>(answer->payload.size()));
    if (got) std::memcpy(buffer, answer->payload.data(), got);
    *read = got;
    if (got || deadline.Passed()) return 1;
    std::this_thread::sleep_for(kRetryStep);
  }
}

int CloseHandle(Handle h) {
  std::shared_ptr<Object> o;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Table().find(h);
    if (it == Table().end()) return Fail(win::kErrorInvalidHandle);
    o = std::move(it->second);
    Table().erase(it);
  }
  if (o->kind == Object::kFile) {
    ForgetHandle(h);
    std::lock_guard<std::mutex> g(o->io);
    if (!o->broken) wire::Send(o->fd, wire::kClose, 0, 0, nullptr, 0);
  }
  return 1;
}

int DeviceIoControl(Handle h, uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
                    uint32_t* returned, void*) {
  if ((!in && in_size) || (!out && out_size) || in_size > wire::kMaxPayload)
    return Fail(win::kErrorInvalidParameter);
  if (returned) *returned = 0;
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  std::lock_guard<std::mutex> g(o->io);
  const auto answer = Ask(*o, wire::kControl, code, out_size, in, in_size);
  if (!answer || !answer->w0) return 0;
  const uint32_t n = std::min<uint32_t>(out_size, static_cast<uint32_t>(answer->payload.size()));
  if (n) std::memcpy(out, answer->payload.data(), n);
  if (returned) *returned = n;
  return 1;
}

int GetCommTimeouts(Handle h, CommTimeouts* timeouts) {
  if (!timeouts) return Fail(win::kErrorInvalidParameter);
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  std::lock_guard<std::mutex> g(o->io);
  *timeouts = o->timeouts;
  return 1;
}

int SetCommTimeouts(Handle h, const CommTimeouts* timeouts) {
  if (!timeouts) return Fail(win::kErrorInvalidParameter);
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  std::lock_guard<std::mutex> g(o->io);
  o->timeouts = *timeouts;
  return 1;
}

int GetCommState(Handle h, Dcb* dcb) {
  if (!dcb) return Fail(win::kErrorInvalidParameter);
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  std::lock_guard<std::mutex> g(o->io);
  *dcb = o->dcb;
  return 1;
}

int SetCommState(Handle h, const Dcb* dcb) {
  if (!dcb || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > 4 || dcb->StopBits > 2 || !dcb->BaudRate)
    return Fail(win::kErrorInvalidParameter);
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  std::lock_guard<std::mutex> g(o->io);
  o->dcb = *dcb;
  return 1;
}

int BuildCommDCBW(const char16_t* text, Dcb* dcb) {
  if (!text || !dcb) return Fail(win::kErrorInvalidParameter);
  std::string mode = win::ToUtf8(text);
  std::vector<std::string> fields;
  size_t at = 0;
  while (at <= mode.size()) {
    size_t comma = mode.find(',', at);
    if (comma == std::string::npos) comma = mode.size();
    std::string f = mode.substr(at, comma - at);
    f.erase(0, f.find_first_not_of(' '));
    f.erase(f.find_last_not_of(' ') + 1);
    fields.push_back(f);
    at = comma + 1;
  }
  Dcb d = *dcb;
  auto number = [](const std::string& s, uint32_t* v) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    *v = static_cast<uint32_t>(std::stoul(s));
    return true;
  };
  uint32_t v = 0;
  if (fields.size() > 5 || !number(fields[0], &v) || v == 0) return Fail(win::kErrorInvalidParameter);
  d.BaudRate = v;
  if (fields.size() > 1) {
    static constexpr std::string_view kParity = "noems";
    const size_t p = fields[1].size() == 1 ? kParity.find(static_cast<char>(std::tolower(fields[1][0]))) : std::string::npos;
    if (p == std::string::npos) return Fail(win::kErrorInvalidParameter);
    d.Parity = static_cast<uint8_t>(p);
  }
  if (fields.size() > 2) {
    if (!number(fields[2], &v) || v < 5 || v > 8) return Fail(win::kErrorInvalidParameter);
    d.ByteSize = static_cast<uint8_t>(v);
  }
  if (fields.size() > 3) {
    if (fields[3] == "1") d.StopBits = 0;
    else if (fields[3] == "1.5") d.StopBits = 1;
    else if (fields[3] == "2") d.StopBits = 2;
    else return Fail(win::kErrorInvalidParameter);
  }
  d.fOutX = d.fOutxCtsFlow = 0;
  if (fields.size() > 4) {
    const std::string& f = fields[4];
    if (f == "x" || f == "X") d.fOutX = 1;
    else if (f == "p" || f == "P") d.fOutxCtsFlow = 1;
    else if (!f.empty()) return Fail(win::kErrorInvalidParameter);
  }
  *dcb = d;
  return 1;
}

int ClearCommError(Handle h, uint32_t* errors, ComStat* stat) {
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  if (errors) *errors = 0;
  if (stat) *stat = ComStat{};
  return 1;
}

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

Handle GetCurrentProcess() { return kCurrentProcess; }

Handle OpenProcess(uint32_t, int, uint32_t process_id) {
  bool other_user = false;
  const auto start = ProcessStart(static_cast<pid_t>(process_id), &other_user);
  if (!start) return Fail(other_user ? win::kErrorAccessDenied : win::kErrorInvalidParameter);
  auto o = std::make_shared<Object>();
  o->kind = Object::kProcess;
  o->pid = static_cast<pid_t>(process_id);
  o->start = *start;
  return Add(std::move(o));
}

int DuplicateHandle(Handle source_process, Handle source, Handle target_process, Handle* target, uint32_t, int,
                    uint32_t) {
  if (!target) return Fail(win::kErrorInvalidParameter);
  *target = 0;
  const pid_t self = ::getpid();
  pid_t from = self;
  uint64_t from_start = 0;
  if (source_process != kCurrentProcess) {
    auto p = Find(source_process, Object::kProcess);
    if (!p) return 0;
    from = p->pid;
    from_start = p->start;
  }
  if (target_process != kCurrentProcess) {
    auto p = Find(target_process, Object::kProcess);
    if (!p) return 0;
    if (p->pid != self) return Fail(win::kErrorAccessDenied);  // handles go into this process only
  }
  std::string key;
  CommTimeouts timeouts;
  if (from == self) {
    auto o = Find(source, Object::kFile);
    if (!o) return 0;
    std::lock_guard<std::mutex> g(o->io);
    key = o->key;
    timeouts = o->timeouts;
  } else {
    // The process must still be the one that was opened, and hold the handle.
    const auto now = ProcessStart(from);
    auto held = now && *now == from_start ? HeldDevice(from, from_start, source) : std::nullopt;
    if (!held) return Fail(win::kErrorInvalidHandle);
    key = *held;
  }
  auto copy = OpenDevice(key);
  if (!copy) return 0;
  copy->timeouts = timeouts;
  *target = AddFile(std::move(copy));
  return 1;
}

}  // namespace par
