// Windows of other processes. Every process that makes windows takes a
// serial number and blocks of window handles from the window table
// (run/ui/windows, under a file lock), and listens on run/ui/<serial>.sock
// for the requests of other processes: post, send, is-window and find.
// Requests carry values only (a sent WM_WININICHANGE carries its section
// name as a copy) and are accepted from the same user only.
// Every wait on another process has a bound: a process that is stopped, or
// whose backlog is full, fails the request, and is never probed while the
// window table is locked.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/ui/core.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/le_bytes.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace ui {

using namespace detail;

namespace detail {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFirstHandle = 0x00010010;
constexpr uint32_t kLastHandle = 0x7FFFFF00;
constexpr uint32_t kBlock = 256;
constexpr char kMagic[4] = {'B', 'U', 'I', '1'};
constexpr size_t kHeader = 40, kReply = 16, kMaxPayload = 4096;
constexpr UINT kPostTimeoutMs = 5000, kQueryTimeoutMs = 2000;

enum Kind : uint32_t { kPost = 1, kSend = 2, kIsWindow = 3, kFind = 4 };
enum Answer : int32_t { kOk = 0, kNoWindow = -1, kRefused = -2 };

fs::path UiDir() { return win::RunFolder("ui"); }
fs::path TablePath() { return UiDir() / "windows"; }
fs::path SocketPath(uint32_t serial) { return UiDir() / (std::to_string(serial) + ".sock"); }

struct Block {
  uint32_t serial, first, end;
};
struct Table {
  uint32_t next_serial = 1, next_handle = kFirstHandle;
  std::vector<Block> blocks;
};

// Lines "serial N", "handle N" and "block SERIAL FIRST END"; anything else
// is skipped, so a damaged table never stops a process.
Table ReadTable() {
  Table t;
  auto text = win::ReadFile(TablePath());
  if (!text) return t;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind;
    uint64_t a = 0, b = 0, c = 0;
    ls >> kind;
    if (kind == "serial" && (ls >> a) && a < 0xFFFFFFFF) t.next_serial = std::max<uint32_t>(t.next_serial, uint32_t(a));
    if (kind == "handle" && (ls >> a) && a <= kLastHandle)
      t.next_handle = std::max<uint32_t>(t.next_handle, uint32_t(a));
    if (kind == "block" && (ls >> a >> b >> c) && a < 0xFFFFFFFF && b < c && c <= kLastHandle) {
      t.blocks.push_back(Block{uint32_t(a), uint32_t(b), uint32_t(c)});
      t.next_handle = std::max<uint32_t>(t.next_handle, uint32_t(c));
      t.next_serial = std::max<uint32_t>(t.next_serial, uint32_t(a) + 1);
    }
  }
  return t;
}

bool WriteTable(const Table& t) {
  std::string out = "serial " + std::to_string(t.next_serial) + "\nhandle " + std::to_string(t.next_handle) + "\n";
  for (const Block& b : t.blocks)
    out += "block " + std::to_string(b.serial) + " " + std::to_string(b.first) + " " + std::to_string(b.end) + "\n";
  return win::Ok(win::WriteFileAtomic(TablePath(), out));
}

bool Alive(uint32_t serial) { return win::ListenerAt(SocketPath(serial)); }

// The serials of the sockets in the folder ("<serial>.sock").
std::vector<uint32_t> ListedSockets() {
  std::vector<uint32_t> serials;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(UiDir(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 6 || name.size() > 15 || !name.ends_with(".sock")) continue;
    const std::string digits = name.substr(0, name.size() - 5);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') continue;
    const unsigned long long serial = std::stoull(digits);
    if (serial > 0 && serial < 0xFFFFFFFF) serials.push_back(static_cast<uint32_t>(serial));
  }
  return serials;
}

// A reply goes out without waiting on a requester that stopped reading.
bool Reply(int fd, int32_t status, uint64_t result) {
  std::vector<uint8_t> r(kMagic, kMagic + 4);
  le::Append32(r, static_cast<uint32_t>(status));
  le::Append64(r, result);
  return win::SendAll(fd, r.data(), r.size());
}

std::u16string ReadString(const uint8_t*& p, const uint8_t* end, bool* null, bool* ok) {
  *null = false;
  if (end - p < 2) return *ok = false, u"";
  uint16_t n = le::Load16(p);
  p += 2;
  if (n == 0xFFFF) return *null = true, u"";
  if (end - p < 2 * n) return *ok = false, u"";
  std::u16string s(n, u'\0');
  for (uint16_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(le::Load16(p + 2 * i));
  p += 2 * n;
  return s;
}

void PutString(std::vector<uint8_t>& v, LPCWSTR s) {
  if (!s) {
    le::Append16(v, 0xFFFF);
    return;
  }
  std::u16string_view sv(s);
  size_t n = std::min<size_t>(sv.size(), 1000);
  le::Append16(v, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) le::Append16(v, sv[i]);
}

void Serve(int fd) {
  if (!win::PeerIsSameUser(fd)) {
    ::close(fd);
    return;
  }
  // The listener serves one request at a time: a requester that stops
  // sending has the request's bound, then loses it.
  const win::Deadline deadline(win::kSocketStallMs);
  uint8_t h[kHeader];
  if (!win::ReadAll(fd, h, kHeader, deadline) || std::memcmp(h, kMagic, 4) != 0) {
    ::close(fd);
    return;
  }
  uint32_t kind = le::Load32(h + 4), hwnd = le::Load32(h + 8), msg = le::Load32(h + 12);
  auto wparam = static_cast<WPARAM>(le::Load64(h + 16));
  auto lparam = static_cast<LPARAM>(le::Load64(h + 24));
  uint32_t payload_len = le::Load32(h + 36);
  std::vector<uint8_t> payload(payload_len <= kMaxPayload ? payload_len : 0);
  if (payload_len > kMaxPayload || !win::ReadAll(fd, payload.data(), payload.size(), deadline)) {
    Reply(fd, kRefused, 0);
    ::close(fd);
    return;
  }
  switch (kind) {
    case kPost: {
      // The answer is written before the message can be taken: a window
      // that ends its process on it (WM_CLOSE) would otherwise take the
      // answer along, and the sender would count a delivered message as
      // lost. A sender that is gone gets nothing queued.
      bool answered = false;
      if (CarriesValuesOnly(msg, wparam, lparam))
        PostLocal(H(hwnd), msg, wparam, lparam, [&] {
          answered = true;
          return Reply(fd, kOk, 0);
        }, true);
      if (!answered) Reply(fd, kNoWindow, 0);
      break;
    }
    case kSend: {
      std::shared_ptr<std::u16string> text;
      if (msg == WM_WININICHANGE && !payload.empty()) {
        const uint8_t* p = payload.data();
        bool ok = true, null = false;
        std::u16string section = ReadString(p, p + payload.size(), &null, &ok);
        if (ok && !null) text = std::make_shared<std::u16string>(std::move(section));
        lparam = 0;
      }
      if (!text && !CarriesValuesOnly(msg, wparam, lparam)) {
        Reply(fd, kRefused, 0);
        break;
      }
      auto s = std::make_shared<SentMessage>();
      s->hwnd = H(hwnd), s->msg = msg, s->wparam = wparam, s->lparam = lparam;
      if (text) s->text = text, s->lparam = reinterpret_cast<LPARAM>(text->c_str());
      s->foreign = true;
      // The window's thread answers once it has handled the message.
      s->on_done = [fd](bool ok, LRESULT r) {
        Reply(fd, ok ? kOk : kNoWindow, static_cast<uint64_t>(r));
        ::close(fd);
      };
      if (QueueSent(H(hwnd), s)) return;
      Reply(fd, kNoWindow, 0);
      break;
    }
    case kIsWindow: Reply(fd, IsLocalWindow(H(hwnd)) ? kOk : kNoWindow, 0); break;
    case kFind: {
      const uint8_t* p = payload.data();
      const uint8_t* end = p + payload.size();
      bool ok = true, cnull = false, tnull = false;
      std::u16string cls = ReadString(p, end, &cnull, &ok);
      std::u16string title = ReadString(p, end, &tnull, &ok);
      HWND found = ok ? FindLocalTopLevel(cnull ? nullptr : &cls, tnull ? nullptr : &title) : nullptr;
      Reply(fd, ok ? kOk : kRefused, V(found));
      break;
    }
    default: Reply(fd, kRefused, 0); break;
  }
  ::close(fd);
}

// A socket left untouched for days would be taken by a cleaner of old
// files in /tmp, and its process taken for ended: it is touched when old.
void TouchWhenOld(const fs::path& socket) {
  struct stat st {};
  const time_t old = ::time(nullptr) - 60 * 60;
  if (::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && (st.st_mtime < old || st.st_atime < old))
    ::utimensat(AT_FDCWD, socket.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

void ListenLoop(int fd, int wake, fs::path socket) {
  for (;;) {
    pollfd pf[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int r = ::poll(pf, 2, 60 * 1000);
    TouchWhenOld(socket);
    if (r <= 0) {
      if (r == 0 || errno == EINTR) continue;
      return;
    }
    if (pf[1].revents) return;
    if (pf[0].revents & POLLIN) {
      int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) Serve(c);
    }
  }
}

struct Endpoint {
  std::mutex m;
  fs::path root;
  uint32_t serial = 0;
  uint32_t next = 0, end = 0;
  uint32_t local_next = 0x40000000;  // only when the table cannot be written
  int listen_fd = -1, wake[2] = {-1, -1};
  std::thread listener;
  fs::path socket;
  std::vector<Block> known;  // blocks of the table in cache_root
  fs::path cache_root;
};

Endpoint& EP() {
  static auto* e = new Endpoint;
  return *e;
}

void UnbindLocked(Endpoint& e) {
  if (e.listener.joinable()) {
    char b = 1;
    (void)!::write(e.wake[1], &b, 1);
    e.listener.join();
  }
  for (int* fd : {&e.listen_fd, &e.wake[0], &e.wake[1]})
    if (*fd >= 0) ::close(*fd), *fd = -1;
  if (!e.socket.empty()) ::unlink(e.socket.c_str());
  e.socket.clear();
  e.serial = 0;
  e.next = e.end = 0;
  e.known.clear();
  e.root.clear();
}

void AtExit() {
  Endpoint& e = EP();
  if (!e.socket.empty()) ::unlink(e.socket.c_str());
}

// Binds this process to the runtime root it currently names: a serial,
// and a listening socket when the root's path leaves room for one.
bool BindLocked(Endpoint& e) {
  fs::path root = win::RuntimeRoot();
  if (e.serial && e.root == root) return true;
  if (e.serial) UnbindLocked(e);
  UiDir();
  // Blocks of processes that ended are dropped; their handles stay used.
  // Which have ended is asked before the table is locked, so that the
  // lock is never held across other processes' sockets. Serials are never
  // given twice, so an ended process cannot come back meanwhile.
  std::set<uint32_t> serials, ended;
  for (const Block& b : ReadTable().blocks) serials.insert(b.serial);
  for (uint32_t s : ListedSockets()) serials.insert(s);
  for (uint32_t s : serials)
    if (!Alive(s)) ended.insert(s);
  {
    win::FileLock lock(TablePath());
    if (!lock.held()) return false;
    Table t = ReadTable();
    std::erase_if(t.blocks, [&](const Block& b) { return ended.count(b.serial) != 0; });
    // A process killed outright leaves its socket: nobody listens there
    // any more (the kernel closed the listener with the process), and its
    // serial is never given again.
    for (uint32_t s : ended) ::unlink(SocketPath(s).c_str());
    e.serial = t.next_serial++;
    if (!WriteTable(t)) {
      e.serial = 0;
      return false;
    }
  }
  e.root = root;
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(AtExit); });
  fs::path path = SocketPath(e.serial);
  int fd = win::ListenLocal(path);
  if (fd < 0) return true;  // no listener: others cannot reach this process
  if (::pipe2(e.wake, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return true;
  }
  e.listen_fd = fd;
  e.socket = path;
  e.listener = std::thread(ListenLoop, fd, e.wake[0], path);
  return true;
}

// A process bound to a root it no longer names lets go of it first.
void SyncRootLocked(Endpoint& e) {
  fs::path root = win::RuntimeRoot();
  if (e.serial && e.root != root) UnbindLocked(e);
  if (e.cache_root != root) e.known.clear(), e.cache_root = root;
}

uint32_t OwnerSerial(uint32_t handle) {
  Endpoint& e = EP();
  std::lock_guard<std::mutex> l(e.m);
  SyncRootLocked(e);
  auto find = [&]() -> uint32_t {
    for (const Block& b : e.known)
      if (handle >= b.first && handle < b.end) return b.serial;
    return 0;
  };
  if (uint32_t s = find()) return s;
  e.known = ReadTable().blocks;
  return find();
}

// One request and its answer. While waiting, the calling thread answers
// what is sent to it, so two processes sending to each other go on.
bool Request(uint32_t serial, const std::vector<uint8_t>& req, UINT timeout_ms, int32_t* status, uint64_t* result) {
  const win::Deadline deadline(timeout_ms);
  int fd = win::ConnectLocal(SocketPath(serial), std::min<UINT>(timeout_ms, win::kSocketStallMs));
  if (fd < 0) return false;
  if (!win::SendAll(fd, req.data(), req.size())) {
    ::close(fd);
    return false;
  }
  uint8_t r[kReply];
  size_t got = 0;
  auto q = CurrentQueue();
  while (got < kReply && !deadline.Passed()) {
    if (win::Readable(fd, 10)) {
      ssize_t k = ::recv(fd, r + got, kReply - got, MSG_DONTWAIT);
      if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (k <= 0) break;
      got += size_t(k);
    } else {
      ProcessSent(*q);
    }
  }
  ::close(fd);
  if (got < kReply || std::memcmp(r, kMagic, 4) != 0) return false;
  *status = static_cast<int32_t>(le::Load32(r + 4));
  *result = le::Load64(r + 8);
  return true;
}

std::vector<uint8_t> Header(Kind kind, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT timeout,
                            size_t payload) {
  std::vector<uint8_t> v(kMagic, kMagic + 4);
  le::Append32(v, kind);
  le::Append32(v, V(hwnd));
  le::Append32(v, msg);
  le::Append64(v, static_cast<uint64_t>(wparam));
  le::Append64(v, static_cast<uint64_t>(lparam));
  le::Append32(v, timeout);
  le::Append32(v, static_cast<uint32_t>(payload));
  return v;
}

// The process that owns a foreign window, 0 for none (or this one).
uint32_t ForeignOwner(HWND hwnd) {
  uint32_t s = OwnerSerial(V(hwnd));
  Endpoint& e = EP();
  std::lock_guard<std::mutex> l(e.m);
  return s && s != e.serial ? s : 0;
}

}  // namespace

uint32_t AllocateHandle() {
  Endpoint& e = EP();
  std::lock_guard<std::mutex> l(e.m);
  if (!BindLocked(e)) return e.local_next++;
  if (e.next == e.end) {
    win::FileLock lock(TablePath());
    Table t = ReadTable();
    uint32_t first = std::max(t.next_handle, kFirstHandle);
    if (!lock.held() || first > kLastHandle - kBlock) return e.local_next++;
    Block b{e.serial, first, first + kBlock};
    t.next_handle = b.end;
    t.blocks.push_back(b);
    if (!WriteTable(t)) return e.local_next++;
    e.known.push_back(b);
    e.next = b.first, e.end = b.end;
  }
  return e.next++;
}

bool CarriesValuesOnly(UINT msg, WPARAM, LPARAM lparam) {
  if (msg > 0xFFFF) return false;
  if (msg >= WM_USER) return true;
  switch (msg) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_ENABLE:
    case WM_SHOWWINDOW:
    case WM_SYSCOLORCHANGE:
    case WM_ACTIVATEAPP:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_HSCROLL:
    case WM_VSCROLL: return true;
    case WM_TIMER: return lparam == 0;  // a timer procedure is an address
    default: return msg >= WM_MOUSEMOVE && msg <= WM_RBUTTONDBLCLK;
  }
}

bool RemotePost(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  uint32_t s = ForeignOwner(hwnd);
  int32_t status = -1;
  uint64_t result = 0;
  return s && Request(s, Header(kPost, hwnd, msg, wparam, lparam, 0, 0), kPostTimeoutMs, &status, &result) &&
         status == kOk;
}

bool RemoteSend(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT timeout_ms, LRESULT* out) {
  uint32_t s = ForeignOwner(hwnd);
  int32_t status = -1;
  uint64_t result = 0;
  if (!s || !Request(s, Header(kSend, hwnd, msg, wparam, lparam, timeout_ms, 0), timeout_ms, &status, &result) ||
      status != kOk)
    return false;
  *out = static_cast<LRESULT>(result);
  return true;
}

bool RemoteSendSettingChange(HWND hwnd, WPARAM wparam, LPCWSTR section, UINT timeout_ms, LRESULT* out) {
  uint32_t s = ForeignOwner(hwnd);
  if (!s || !section) return false;
  std::vector<uint8_t> payload;
  PutString(payload, section);
  auto req = Header(kSend, hwnd, WM_WININICHANGE, wparam, 0, timeout_ms, payload.size());
  req.insert(req.end(), payload.begin(), payload.end());
  int32_t status = -1;
  uint64_t result = 0;
  if (!Request(s, req, timeout_ms, &status, &result) || status != kOk) return false;
  *out = static_cast<LRESULT>(result);
  return true;
}

bool RemoteIsWindow(HWND hwnd) {
  uint32_t s = ForeignOwner(hwnd);
  int32_t status = -1;
  uint64_t result = 0;
  return s && Request(s, Header(kIsWindow, hwnd, 0, 0, 0, 0, 0), kQueryTimeoutMs, &status, &result) &&
         status == kOk;
}

DWORD RemoteProcessId(HWND hwnd) {
  uint32_t serial = ForeignOwner(hwnd);
  if (!serial || !RemoteIsWindow(hwnd)) return 0;
  int fd = win::ConnectLocal(SocketPath(serial));
  if (fd < 0) return 0;
  ucred cred{};
  socklen_t len = sizeof cred;
  bool ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0;
  ::close(fd);
  return ok ? static_cast<DWORD>(cred.pid) : 0;
}

HWND RemoteFindWindow(LPCWSTR class_name, LPCWSTR title) {
  std::vector<uint8_t> payload;
  PutString(payload, class_name);
  PutString(payload, title);
  std::set<uint32_t> serials;
  uint32_t own;
  {
    Endpoint& e = EP();
    std::lock_guard<std::mutex> l(e.m);
    SyncRootLocked(e);
    own = e.serial;
  }
  for (const Block& b : ReadTable().blocks)
    if (b.serial != own) serials.insert(b.serial);
  uint32_t best = 0;
  for (uint32_t s : serials) {
    auto req = Header(kFind, nullptr, 0, 0, 0, 0, payload.size());
    req.insert(req.end(), payload.begin(), payload.end());
    int32_t status = -1;
    uint64_t result = 0;
    if (Request(s, req, kQueryTimeoutMs, &status, &result) && status == kOk && result &&
        (!best || result < best))
      best = static_cast<uint32_t>(result);
  }
  return H(best);
}

}  // namespace detail

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || IS_INTRESOURCE(name) || !*name) return 0;
  static std::mutex m;
  static auto* cache = new std::map<std::pair<std::string, std::u16string>, UINT>();
  std::u16string key = win::Fold(name);
  std::string root = win::RuntimeRoot().string();
  std::lock_guard<std::mutex> l(m);
  if (auto it = cache->find({root, key}); it != cache->end()) return it->second;
  fs::path file = UiDir() / "messages";
  win::FileLock lock(file);
  std::string text = win::ReadFile(file).value_or("");
  UINT last = kFirstRegisteredMessage - 1, found = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    unsigned long id = std::strtoul(line.substr(0, tab).c_str(), nullptr, 10);
    if (id < kFirstRegisteredMessage || id > 0xFFFF) continue;
    last = std::max<UINT>(last, static_cast<UINT>(id));
    if (win::Fold(win::FromUtf8(line.substr(tab + 1))) == key) found = static_cast<UINT>(id);
  }
  if (!found) {
    if (last >= 0xFFFF || !lock.held()) return 0;
    found = last + 1;
    std::string utf8 = win::ToUtf8(name);
    if (utf8.find('\n') != std::string::npos) return 0;
    text += std::to_string(found) + "\t" + utf8 + "\n";
    if (!win::Ok(win::WriteFileAtomic(file, text))) return 0;
  }
  (*cache)[{root, key}] = found;
  return found;
}

}  // namespace ui
