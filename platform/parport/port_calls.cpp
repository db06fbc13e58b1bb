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
#include "platform/parport/retry_pause.h"
#include "platform/parport/wire.h"
#include "platform/win/clock.h"
#include "platform/win/last_error.h"
#include "platform/win/local_socket.h"
#include "platform/win/text.h"

namespace par {

namespace {

// How long a device may take to answer a read or a device-control request
// before the call fails (the answer is still taken when it comes).
constexpr uint32_t kDeviceAnswerMs = 5000;
// A write goes to the device in pieces of at most this much.
constexpr uint32_t kWritePiece = 65536;
// How often a wait for an answer looks at its bound.
constexpr int kPollSliceMs = 10;
// How long a write's answer is waited for even when the write's own bound
// is nearly used up: a device that answers, if late on a busy machine, is
// heard out rather than left busy with the write.
constexpr uint32_t kWriteAnswerGraceMs = 1000;

struct Object {
  enum Kind { kFile, kProcess } kind = kFile;
  std::mutex io;  // one request at a time on a handle
  int fd = -1;
  // The device is gone: its socket was closed or reset.
  bool broken = false;
  wire::Inbox inbox;
  // A request whose caller stopped waiting before the device answered it.
  // The device answers in order, so its answer is taken before the next
  // request goes out; until then the device is still busy with it.
  bool answer_due = false;
  uint32_t due_op = 0;
  std::vector<uint8_t> due_bytes;  // a write's bytes
  // What the device did with such a request once it answered: the bytes of
  // a write it took after all, which count for the caller's next write of
  // them, and the reverse-channel bytes of a read, which the next read
  // gets.
  std::vector<uint8_t> late_taken;
  std::vector<uint8_t> late_read;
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

// How a request ended. Only the transport tells a device gone: a device
// that has not answered yet (busy, stopped, or on a busy machine) is there.
enum class Reply { kAnswered, kNotYet, kGone };

Reply Gone(Object& o) {
  o.broken = true;
  win::SetLastError(win::kErrorGenFailure);
  return Reply::kGone;
}

// The next answer on the handle, waited for within the bound (anything
// with Passed and LeftMs). What has arrived is taken even past it.
template <class Bound>
Reply Await(Object& o, Bound& bound, wire::Frame* answer) {
  for (;;) {
    switch (o.inbox.Take(o.fd, answer)) {
      case wire::Inbox::kFrame: return Reply::kAnswered;
      case wire::Inbox::kGone: return Gone(o);
      case wire::Inbox::kWaiting: break;
    }
    if (bound.Passed()) {
      win::SetLastError(win::kErrorSemTimeout);
      return Reply::kNotYet;
    }
    win::Readable(o.fd, std::min(bound.LeftMs(), kPollSliceMs));
  }
}

// Takes the answer still due, when there is one, within the bound.
template <class Bound>
Reply CollectDue(Object& o, Bound& bound) {
  if (o.broken) return Gone(o);
  if (!o.answer_due) return Reply::kAnswered;
  wire::Frame late;
  const Reply r = Await(o, bound, &late);
  if (r != Reply::kAnswered) return r;
  if (o.due_op == wire::kWrite) {
    const size_t took = std::min<size_t>(late.w2, o.due_bytes.size());
    o.late_taken.insert(o.late_taken.end(), o.due_bytes.begin(), o.due_bytes.begin() + took);
  } else if (o.due_op == wire::kRead && late.w0) {
    o.late_read.insert(o.late_read.end(), late.payload.begin(), late.payload.end());
  }
  o.answer_due = false;
  o.due_bytes.clear();
  return Reply::kAnswered;
}

// One request and its answer, under the handle's lock, once no answer is
// due. An answer that does not come within the bound is due from then on.
template <class Bound>
Reply Ask(Object& o, uint32_t op, uint32_t a, uint32_t b, const void* data, uint32_t length, Bound& bound,
          wire::Frame* answer) {
  if (o.broken) return Gone(o);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!wire::Send(o.fd, op, a, b, bytes, length)) return Gone(o);
  const Reply r = Await(o, bound, answer);
  if (r == Reply::kNotYet) {
    o.answer_due = true;
    o.due_op = op;
    if (op == wire::kWrite) o.due_bytes.assign(bytes, bytes + length);
  } else if (r == Reply::kAnswered && !answer->w0) {
    win::SetLastError(answer->w1);
  }
  return r;
}

// A read or device-control request: it waits for the device's answer to an
// earlier request no longer than what has arrived already, then asks.
Reply AskNow(Object& o, uint32_t op, uint32_t a, uint32_t b, const void* data, uint32_t length,
             wire::Frame* answer) {
  win::Deadline now = win::Deadline::RealTime(0);
  const Reply due = CollectDue(o, now);
  if (due != Reply::kAnswered) return due;
  // Real time alone: a test that advances the platform clock must not cut
  // short an answer that is merely late on a busy machine.
  win::Deadline bound = win::Deadline::RealTime(kDeviceAnswerMs);
  return Ask(o, op, a, b, data, length, bound, answer);
}

// A handle on the device of the key; the open request tells the device who
// opened it. A device that does not answer it in time is still there, as a
// port is: the handle is made, and the answer taken when it comes.
std::shared_ptr<Object> OpenDevice(const std::string& key) {
  auto o = std::make_shared<Object>();
  o->key = key;
  o->fd = win::ConnectLocal(DeviceSocketPath(key));
  wire::Frame answer;
  if (o->fd < 0 || AskNow(*o, wire::kOpen, static_cast<uint32_t>(::getpid()), 0, nullptr, 0, &answer) ==
                       Reply::kGone) {
    win::SetLastError(win::kErrorFileNotFound);
    return nullptr;
  }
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
  // The time-out counts the time the device had the bytes and took none,
  // not a stop of this process (see WaitedTime).
  win::WaitBound bound(limit ? limit : win::kInfinite);
  const auto* bytes = static_cast<const uint8_t*>(data);
  RetryPause pause;
  for (;;) {
    // A device still busy with a write given up on takes nothing new.
    const Reply due = CollectDue(*o, bound);
    if (due == Reply::kGone) return 0;
    if (due == Reply::kNotYet) return Fail(win::kErrorPrinterTimeout);
    // What it took of that write after all was the caller's bytes, which
    // the caller hands again: they count as written now. Other bytes mean
    // the caller went on with something else; those reached the device
    // anyway, as they would through a port that finished a write late.
    if (!o->late_taken.empty() && *written < count) {
      const size_t n = std::min<size_t>(o->late_taken.size(), count - *written);
      if (std::memcmp(o->late_taken.data(), bytes + *written, n) == 0) {
        *written += static_cast<uint32_t>(n);
        o->late_taken.erase(o->late_taken.begin(), o->late_taken.begin() + static_cast<ptrdiff_t>(n));
      } else {
        o->late_taken.clear();
      }
    }
    if (*written == count) return 1;
    const uint32_t piece = std::min(count - *written, kWritePiece);
    wire::Frame answer;
    win::WaitBound answer_bound(std::max<uint32_t>(bound.LeftMs(), kWriteAnswerGraceMs));
    const Reply r = Ask(*o, wire::kWrite, 0, 0, bytes + *written, piece, answer_bound, &answer);
    if (r == Reply::kGone) return 0;
    if (r == Reply::kNotYet) return Fail(win::kErrorPrinterTimeout);
    *written += std::min(answer.w2, piece);
    if (!answer.w0) return 0;
    if (*written == count || answer.w1 == wire::kWriteEnded) return 1;
    if (bound.Passed()) return Fail(win::kErrorPrinterTimeout);
    if (answer.w2 != 0)
      pause.Restart();
    else
      std::this_thread::sleep_for(pause.Next(bound.LeftMs()));
  }
}

int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read, void*) {
  if (!read || (!buffer && count)) return Fail(win::kErrorInvalidParameter);
  *read = 0;
  auto o = Find(h, Object::kFile);
  if (!o) return 0;
  std::lock_guard<std::mutex> g(o->io);
  const win::Deadline deadline(
      TotalTimeout(o->timeouts.ReadTotalTimeoutConstant, o->timeouts.ReadTotalTimeoutMultiplier, count));
  RetryPause pause;
  for (;;) {
    const Reply due = CollectDue(*o, deadline);
    if (due == Reply::kGone) return 0;
    uint32_t got = 0;
    if (!o->late_read.empty()) {
      got = std::min<uint32_t>(count, static_cast<uint32_t>(o->late_read.size()));
      if (got) std::memcpy(buffer, o->late_read.data(), got);
      o->late_read.erase(o->late_read.begin(), o->late_read.begin() + got);
    } else if (due == Reply::kAnswered) {
      wire::Frame answer;
      if (AskNow(*o, wire::kRead, count, 0, nullptr, 0, &answer) != Reply::kAnswered || !answer.w0) return 0;
      got = std::min<uint32_t>(count, static_cast<uint32_t>(answer.payload.size()));
      if (got) std::memcpy(buffer, answer.payload.data(), got);
    }
    *read = got;
    if (got || deadline.Passed()) return 1;
    std::this_thread::sleep_for(pause.Next(deadline.LeftMs()));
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
  wire::Frame answer;
  if (AskNow(*o, wire::kControl, code, out_size, in, in_size, &answer) != Reply::kAnswered || !answer.w0) return 0;
  const uint32_t n = std::min<uint32_t>(out_size, static_cast<uint32_t>(answer.payload.size()));
  if (n) std::memcpy(out, answer.payload.data(), n);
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

void ReclaimHandleRecords() { ReclaimRecords(); }

}  // namespace par
