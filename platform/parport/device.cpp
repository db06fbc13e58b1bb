/*
 * Plays a parallel port device behind a local socket: hosts connect, send request frames and get
 * answers made from settings, queued bytes and a script. One thread polls the wake pipe, the
 * listener and the clients in Serve, and takes each whole frame through TakeRequests to
 * TakeRequest, and on to Control for device-control codes. State that other threads read or set is
 * under lock_. Printer callbacks run under callback_lock_ with lock_ released, so they may use the
 * device's methods; whoever needs both takes callback_lock_ first.
 */
#include "platform/parport/device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "platform/parport/port_calls.h"
#include "platform/parport/wire.h"
#include "platform/win/last_error.h"
#include "platform/win/le_bytes.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace par {

namespace {

// What the wake pipe carries.
constexpr char kWakeStop = 1, kWakeLook = 2;
// How often the device looks whether its socket is still there.
constexpr int kSocketLookMs = 1000;

std::string Upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values, which a plain char above 127 can be.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The key becomes part of a socket path, so slashes and dots are kept out and the length is
// bounded.
bool IsPortName(std::string_view s) {
  return !s.empty() && s.size() <= 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

// Finds the key for a Windows device path, or an empty string when it names no port served here.
// Case does not matter: \\.\cvk42 becomes CVK42 and then LPT2. A NONSPOOLED_ name is kept whole
// but needs at least one character after the underscore.
std::string DeviceKey(std::u16string_view file_name) {
  constexpr std::u16string_view kPrefix = u"\\\\.\\";
  if (file_name.substr(0, kPrefix.size()) != kPrefix) return {};
  const std::string rest = Upper(win::ToUtf8(file_name.substr(kPrefix.size())));
  if (!IsPortName(rest)) return {};
  // LPT1..LPT3, also reached as CVK41..CVK43 through the language monitor.
  if (rest.size() == 4 && rest.compare(0, 3, "LPT") == 0 && rest[3] >= '1' && rest[3] <= '3') return rest;
  if (rest.size() == 5 && rest.compare(0, 4, "CVK4") == 0 && rest[4] >= '1' && rest[4] <= '3')
    return "LPT" + rest.substr(4);
  constexpr std::string_view kNonSpooled = "NONSPOOLED_";
  if (rest.size() > kNonSpooled.size() && rest.compare(0, kNonSpooled.size(), kNonSpooled) == 0) return rest;
  return {};
}

std::string DeviceSocketPath(std::string_view key) {
  return win::NamedObjectPath("parport", win::FromUtf8(key)).string();
}

struct Device::Client {
  int fd = -1;
  pid_t pid = 0;
  // Set by the first open request. Only a client with this set is counted in open_, and only its
  // end is logged and told to the printer.
  bool opened = false;
  // A request that has come in part: a host that is slow, or stopped in
  // the middle of sending, sends the rest later.
  wire::Inbox inbox;
};

// An error code can come with ok still true: a write cut short without a scripted error does so.
struct Device::Answer {
  bool ok = true;
  uint32_t error = 0;
  uint32_t value = 0;
  std::vector<uint8_t> out;
};

Device::Device(std::string_view key, bool serve)
    : key_(Upper(key)), path_(DeviceSocketPath(key_)), root_(win::RuntimeRootId()) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) return;
  // When this fails, Start does nothing, and the object exists without serving.
  listener_ = win::ListenLocal(path_);
  struct stat st {};
  // Device and inode numbers tell this socket from another that may later stand at the same path.
  if (listener_ >= 0 && ::lstat(path_.c_str(), &st) == 0) socket_ = {st.st_dev, st.st_ino};
  if (serve) Start();
}

bool Device::IsSocket() const {
  struct stat st {};
  return ::lstat(path_.c_str(), &st) == 0 && st.st_dev == socket_.first && st.st_ino == socket_.second;
}

// Makes the socket anew after its file was removed. It does nothing while anything stands at the
// path, even if it is not this device's, or when the runtime root is no longer the one seen at
// construction. errno is read right after the second lstat, so no call may come between them.
void Device::KeepSocket() {
  struct stat st {};
  if (IsSocket() || ::lstat(path_.c_str(), &st) == 0 || errno != ENOENT || win::RuntimeRootId() != root_) return;
  DeviceSocketPath(key_);  // its folder, made again
  const int fd = win::ListenLocal(path_);
  if (fd < 0) return;
  // Whoever reached the old socket before it went is served still.
  for (pollfd pf{listener_, POLLIN, 0}; ::poll(&pf, 1, 0) > 0 && (pf.revents & POLLIN); pf.revents = 0) {
    const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) break;
    if (!win::PeerIsSameUser(c)) {
      ::close(c);
      continue;
    }
    clients_.push_back(std::make_unique<Client>());
    clients_.back()->fd = c;
  }
  ::close(listener_);
  listener_ = fd;
  if (::lstat(path_.c_str(), &st) == 0) socket_ = {st.st_dev, st.st_ino};
}

void Device::Start() {
  // A second call finds the thread joinable and changes nothing.
  if (listener_ >= 0 && !thread_.joinable()) thread_ = std::thread([this] { Serve(); });
}

Device::~Device() {
  if (thread_.joinable()) {
    (void)!::write(wake_[1], &kWakeStop, 1);
    // The thread uses the clients, the listener and the pipe without a lock, so it has to end
    // before they are closed.
    thread_.join();
  }
  for (auto& c : clients_) ::close(c->fd);
  if (listener_ >= 0) {
    // A socket that someone else has put at the path since then is left in place.
    if (IsSocket()) ::unlink(path_.c_str());
    ::close(listener_);
  }
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void Device::SetDeviceId(std::string_view text) {
  std::lock_guard<std::mutex> g(lock_);
  // The id opens with its total length, high byte first, which counts these two bytes as well: a
  // text of 3 characters gives 0, 5. Text beyond 65,533 bytes is cut so that the length fits.
  const size_t length = std::min<size_t>(text.size() + 2, 0xFFFF);
  settings_.device_id = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  settings_.device_id.insert(settings_.device_id.end(), text.begin(), text.begin() + (length - 2));
}

void Device::Configure(const std::function<void(Settings&)>& change) {
  std::lock_guard<std::mutex> g(lock_);
  // Runs under lock_, so the function may change the settings it is given but must not call the
  // device's locking methods, which would deadlock.
  change(settings_);
}

Device::Settings Device::settings() const {
  std::lock_guard<std::mutex> g(lock_);
  return settings_;
}

void Device::SetScript(const Script& script) {
  std::lock_guard<std::mutex> g(lock_);
  script_ = script;
}

void Device::SetPrinter(Printer printer) {
  // A callback may set the printer itself: the serving thread holds the
  // callback lock already.
  std::unique_lock<std::mutex> callbacks(callback_lock_, std::defer_lock);
  // Any other thread waits for a running callback, so the old printer is not called any more once
  // this returns. The caller must not hold a lock that a callback may want.
  if (std::this_thread::get_id() != thread_.get_id()) callbacks.lock();
  std::lock_guard<std::mutex> g(lock_);
  printer_ = std::move(printer);
}

void Device::Pause(bool paused) {
  {
    std::lock_guard<std::mutex> g(lock_);
    paused_ = paused;
  }
  // Ends a poll in progress, so the change is seen at once and not after up to a second.
  if (wake_[1] >= 0) (void)!::write(wake_[1], &kWakeLook, 1);
}

void Device::PutReverse(std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> g(lock_);
  // Reads consume this queue, while reverse_bytes_ keeps all that was ever put in.
  reverse_.insert(reverse_.end(), bytes.begin(), bytes.end());
  reverse_bytes_.insert(reverse_bytes_.end(), bytes.begin(), bytes.end());
}

std::vector<LogEntry> Device::Log() const {
  std::lock_guard<std::mutex> g(lock_);
  return log_;
}

void Device::ClearLog() {
  std::lock_guard<std::mutex> g(lock_);
  log_.clear();
}

std::vector<uint8_t> Device::HostBytes() const {
  std::lock_guard<std::mutex> g(lock_);
  return host_bytes_;
}

std::vector<uint8_t> Device::ReverseBytes() const {
  std::lock_guard<std::mutex> g(lock_);
  return reverse_bytes_;
}

std::vector<uint8_t> Device::EcpAddresses() const {
  std::lock_guard<std::mutex> g(lock_);
  return ecp_addresses_;
}

uint32_t Device::pings() const {
  std::lock_guard<std::mutex> g(lock_);
  return pings_;
}

int Device::open_handles() const {
  std::lock_guard<std::mutex> g(lock_);
  return open_;
}

void Device::Serve() {
  auto next_look = std::chrono::steady_clock::now();
  for (;;) {
    bool paused;
    {
      std::lock_guard<std::mutex> g(lock_);
      paused = paused_;
    }
    if (!paused && std::chrono::steady_clock::now() >= next_look) {
      KeepSocket();
      next_look = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSocketLookMs);
    }
    // A paused device looks at nothing but its wake pipe.
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
    if (!paused) {
      fds.push_back({listener_, POLLIN, 0});
      for (auto& c : clients_) fds.push_back({c->fd, POLLIN, 0});
    }
    // A timeout and an error both start the next round, so the look at the socket gets its turn
    // without any traffic.
    if (::poll(fds.data(), fds.size(), kSocketLookMs) <= 0) continue;
    if (fds[0].revents) {
      char wake[16];
      const ssize_t n = ::read(wake_[0], wake, sizeof wake);
      // Several wake bytes may have piled up, and a stop can be any of them.
      for (ssize_t i = 0; i < n; ++i)
        if (wake[i] == kWakeStop) return;
      // The pause flag may have changed, so the descriptor set is built again. This also keeps a
      // paused round, which has one descriptor, from reaching fds[1].
      continue;
    }
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && win::PeerIsSameUser(fd)) {
        clients_.push_back(std::make_unique<Client>());
        clients_.back()->fd = fd;
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    // Clients start at index 2. One accepted just above is not in fds yet and is polled in the
    // next round.
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      // Searched by descriptor, because erasing a client in this loop shifts the positions of
      // those behind it.
      auto it = std::find_if(clients_.begin(), clients_.end(), [&](auto& c) { return c->fd == fds[i].fd; });
      if (it == clients_.end() || TakeRequests(**it)) continue;
      // The handle is gone: closed, or its process ended.
      Client& c = **it;
      std::function<void()> closed;
      std::lock_guard<std::mutex> callbacks(callback_lock_);
      if (c.opened) {
        std::lock_guard<std::mutex> g(lock_);
        --open_;
        log_.push_back(LogEntry{LogEntry::kClose, c.pid, 0, {}, true, {}});
        // Copied under lock_ but called further down, when lock_ is released and the client is
        // already erased.
        closed = printer_.closed;
      }
      ::close(c.fd);
      clients_.erase(it);
      if (closed) closed();
    }
  }
}

// Handles all whole frames at hand; false tells Serve to drop the client. The pause flag is read
// before each frame, so a pause takes effect between two requests and not within one.
bool Device::TakeRequests(Client& c) {
  for (;;) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (paused_) return true;
    }
    wire::Frame frame;
    switch (c.inbox.Take(c.fd, &frame)) {
      case wire::Inbox::kWaiting: return true;
      case wire::Inbox::kGone: return false;
      case wire::Inbox::kFrame: break;
    }
    if (!TakeRequest(c, frame)) return false;
  }
}

// Answers one request; false when the client is to go.
bool Device::TakeRequest(Client& c, const wire::Frame& frame) {
  Answer a;
  std::lock_guard<std::mutex> callbacks(callback_lock_);
  // Collects the callback for this request, to be run when lock_ is free and the answer has gone
  // out.
  std::function<void()> after;
  bool keep = true;
  {
    std::lock_guard<std::mutex> g(lock_);
    switch (frame.w0) {
      case wire::kOpen:
        c.pid = static_cast<pid_t>(frame.w1);
        // A repeated open on one connection is logged again but counted once, which matches the
        // single decrement in Serve.
        if (!c.opened) ++open_;
        c.opened = true;
        log_.push_back(LogEntry{LogEntry::kOpen, c.pid, 0, {}, true, {}});
        if (printer_.opened) after = printer_.opened;
        break;
      case wire::kClose:
        // No answer is sent; Serve lowers the count and logs the close, just as for a connection
        // that broke.
        keep = false;
        break;
      case wire::kWrite: {
        uint32_t take = static_cast<uint32_t>(frame.payload.size());
        // A negative limit means none. With a limit of 10, two writes of 8 bytes take 8 and then
        // 2, and later writes take nothing.
        if (script_.take_limit >= 0) {
          take = static_cast<uint32_t>(std::min<int64_t>(take, script_.take_limit));
          script_.take_limit -= take;
        }
        // Counts the writes still to be cut. With short_write_error 0 the cut write succeeds and
        // carries kWriteEnded; otherwise it fails with that error. Either way the bytes taken are
        // recorded and reported in value.
        if (script_.short_writes) {
          --script_.short_writes;
          take = std::min(take, script_.short_write);
          a.ok = script_.short_write_error == 0;
          a.error = a.ok ? wire::kWriteEnded : script_.short_write_error;
        }
        a.value = take;
        if (take) {
          std::vector<uint8_t> taken(frame.payload.begin(), frame.payload.begin() + take);
          host_bytes_.insert(host_bytes_.end(), taken.begin(), taken.end());
          log_.push_back(LogEntry{LogEntry::kWrite, c.pid, 0, taken, true, {}});
          if (printer_.host_bytes) after = [f = printer_.host_bytes, t = std::move(taken)] { f(t); };
        }
        if (take < frame.payload.size() && printer_.write_cut)
          after = [first = std::move(after), f = printer_.write_cut] {
            if (first) first();
            f();
          };
        break;
      }
      case wire::kRead:
        if (script_.fail_reads) {
          a.ok = false;
          a.error = win::kErrorGenFailure;
        } else {
          // Answers with what is queued and does not wait: asking for 10 bytes with 4 queued gives
          // 4, and an empty queue gives a good answer without data.
          const size_t n = std::min<size_t>(frame.w1, reverse_.size());
          a.out.assign(reverse_.begin(), reverse_.begin() + n);
          reverse_.erase(reverse_.begin(), reverse_.begin() + n);
        }
        break;
      case wire::kControl: {
        a = Control(c.pid, frame.w1, frame.payload, frame.w2);
        // payload[0] exists, because Control accepts this code only with exactly one input byte.
        if (a.ok && frame.w1 == kIoctlSetEcpAddress && printer_.ecp_address)
          after = [f = printer_.ecp_address, b = frame.payload[0]] { f(b); };
        break;
      }
      default:
        // An unknown request ends the connection without an answer.
        return false;
    }
  }
  if (!keep) return false;
  // The answer goes out before the callback runs, so a slow callback does not hold it back. A
  // failed send drops the client, though the callback still runs.
  const bool sent = wire::Send(c.fd, a.ok, a.error, a.value, a.out.data(), static_cast<uint32_t>(a.out.size()));
  if (after) after();
  return sent;
}

// A device-control request, under the lock. Wrong sizes and unknown codes
// change nothing.
Device::Answer Device::Control(pid_t pid, uint32_t code, const std::vector<uint8_t>& in, uint32_t out_size) {
  Answer a;
  auto refuse = [&a](uint32_t error) {
    a.ok = false;
    a.error = error;
    a.out.clear();
  };
  const size_t in_size = in.size();
  bool sizes_ok = true;
  // Sizes are settled first, so the code below may read in[0] without a check. An unknown code
  // ends here as an invalid parameter, even if the script lists it as refused.
  switch (code) {
    case kIoctlSetInputMode:
    case kIoctlSetOutputMode:
    case kIoctlSetEcpAddress: sizes_ok = in_size == 1 && out_size == 0; break;
    case kIoctlQueryDeviceId: sizes_ok = in_size == 0 && out_size > 0; break;
    case kIoctlGetCapabilities: sizes_ok = in_size == 0 && out_size >= 4; break;
    case kIoctlGetCurrentModes:
    case kIoctlGetDefaultModes: sizes_ok = in_size == 0 && out_size >= 8; break;
    case kIoctlPing: sizes_ok = in_size == 0 && out_size == 0; break;
    default: sizes_ok = false;
  }
  if (!sizes_ok) {
    refuse(win::kErrorInvalidParameter);
  } else if (script_.refused_codes.count(code)) {
    refuse(win::kErrorGenFailure);
  } else {
    switch (code) {
      case kIoctlSetInputMode:
        // Only modes listed in the settings can be chosen; any other leaves the current mode as it
        // was.
        if (settings_.input_modes.count(in[0])) settings_.input_mode = in[0];
        else refuse(win::kErrorNotSupported);
        break;
      case kIoctlSetOutputMode:
        if (settings_.output_modes.count(in[0])) settings_.output_mode = in[0];
        else refuse(win::kErrorNotSupported);
        break;
      case kIoctlSetEcpAddress: ecp_addresses_.push_back(in[0]); break;
      case kIoctlQueryDeviceId:
        if (settings_.device_id.empty()) refuse(win::kErrorNotSupported);
        else a.out.assign(settings_.device_id.begin(),
                          settings_.device_id.begin() + std::min<size_t>(out_size, settings_.device_id.size()));
        break;
      case kIoctlGetCapabilities: le::Append32(a.out, settings_.capabilities); break;
      case kIoctlGetCurrentModes:
        le::Append32(a.out, settings_.input_mode);
        le::Append32(a.out, settings_.output_mode);
        break;
      case kIoctlGetDefaultModes:
        // Input mode first, then output mode, as for the current modes; these two are fixed and do
        // not follow the settings.
        le::Append32(a.out, 4);
        le::Append32(a.out, 2);
        break;
      case kIoctlPing: ++pings_; break;
    }
  }
  // The number of bytes returned, which is 0 after a refusal because refuse empties the output.
  a.value = static_cast<uint32_t>(a.out.size());
  // Refused requests are logged too, with ok false.
  log_.push_back(LogEntry{LogEntry::kRequest, pid, code, in, a.ok, a.out});
  return a;
}

}  // namespace par
