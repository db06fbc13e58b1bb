#include "platform/dde/wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/dde/dde.h"
#include "platform/win/file_util.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace dde::wire {

namespace {

constexpr char kFrameMagic[4] = {'B', 'D', 'E', '1'};
constexpr char kAnswerMagic[4] = {'B', 'D', 'A', '1'};
constexpr size_t kFrameHeader = 24, kAnswerHeader = 16;
constexpr int kStallMs = 1000;

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadExact(int fd, uint8_t* p, size_t n) {
  while (n) {
    if (!Readable(fd, kStallMs)) return false;
    ssize_t got = ::recv(fd, p, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got, n -= size_t(got);
  }
  return true;
}

fs::path TablePath() { return DdeDir() / "services"; }

bool Alive(const std::string& socket) {
  int fd = Connect(DdeDir() / socket);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool WriteTable(const std::vector<ServiceEntry>& t) {
  std::string out;
  for (const ServiceEntry& e : t) out += e.socket + "\t" + win::ToUtf8(e.service) + "\n";
  return win::Ok(win::WriteFileAtomic(TablePath(), out));
}

// A service name that cannot stand on one line of the table is refused.
bool Storable(const std::u16string& s) {
  return !s.empty() && s.find_first_of(u"\t\r\n") == std::u16string::npos;
}

}  // namespace

bool SendFrame(int fd, const Frame& f) {
  std::vector<uint8_t> v(kFrameMagic, kFrameMagic + 4);
  Put32(v, f.kind);
  Put32(v, f.id);
  Put32(v, f.fmt);
  Put32(v, static_cast<uint32_t>(f.item.size()));
  Put32(v, static_cast<uint32_t>(f.data.size()));
  v.insert(v.end(), f.item.begin(), f.item.end());
  v.insert(v.end(), f.data.begin(), f.data.end());
  return win::SendAll(fd, v.data(), v.size());
}

bool SendAnswer(int fd, const Answer& a) {
  std::vector<uint8_t> v(kAnswerMagic, kAnswerMagic + 4);
  Put32(v, a.id);
  Put32(v, static_cast<uint32_t>(a.status));
  Put32(v, static_cast<uint32_t>(a.data.size()));
  v.insert(v.end(), a.data.begin(), a.data.end());
  return win::SendAll(fd, v.data(), v.size());
}

bool ReadFrame(int fd, Frame* f) {
  uint8_t h[kFrameHeader];
  if (!ReadExact(fd, h, sizeof h) || std::memcmp(h, kFrameMagic, 4) != 0) return false;
  f->kind = Get32(h + 4), f->id = Get32(h + 8), f->fmt = Get32(h + 12);
  uint32_t item = Get32(h + 16), data = Get32(h + 20);
  if (item > kMaxItemBytes || data > kMaxDataBytes) return false;
  f->item.assign(item, '\0');
  f->data.assign(data, 0);
  return ReadExact(fd, reinterpret_cast<uint8_t*>(f->item.data()), item) && ReadExact(fd, f->data.data(), data);
}

bool ReadAnswer(int fd, Answer* a) {
  uint8_t h[kAnswerHeader];
  if (!ReadExact(fd, h, sizeof h) || std::memcmp(h, kAnswerMagic, 4) != 0) return false;
  a->id = Get32(h + 4), a->status = static_cast<int32_t>(Get32(h + 8));
  uint32_t data = Get32(h + 12);
  if (data > kMaxDataBytes) return false;
  a->data.assign(data, 0);
  return ReadExact(fd, a->data.data(), data);
}

bool Readable(int fd, int timeout_ms) {
  for (;;) {
    pollfd pf{fd, POLLIN, 0};
    int r = ::poll(&pf, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

fs::path DdeDir() {
  fs::path d = win::RunDir() / "dde";
  std::error_code ec;
  fs::create_directories(d, ec);
  ::chmod(d.c_str(), 0700);
  return d;
}

int Listen(const fs::path& socket) { return win::ListenLocal(socket); }

int Connect(const fs::path& socket) { return win::ConnectLocal(socket); }

bool PeerIsSameUser(int fd) { return win::PeerIsSameUser(fd); }

std::vector<ServiceEntry> ReadServices() {
  std::vector<ServiceEntry> t;
  auto text = win::ReadFile(TablePath());
  if (!text) return t;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
    std::string socket = line.substr(0, tab);
    if (socket.find('/') != std::string::npos || socket == "." || socket == "..") continue;
    t.push_back(ServiceEntry{socket, win::FromUtf8(line.substr(tab + 1))});
  }
  return t;
}

bool AddService(const std::string& socket, const std::u16string& service) {
  if (!Storable(service)) return false;
  win::FileLock lock(TablePath());
  if (!lock.held()) return false;
  std::vector<ServiceEntry> t = ReadServices();
  std::erase_if(t, [&](const ServiceEntry& e) { return e.socket != socket && !Alive(e.socket); });
  for (const ServiceEntry& e : t)
    if (e.socket == socket && win::EqualsNoCase(e.service, service)) return true;
  t.push_back(ServiceEntry{socket, service});
  return WriteTable(t);
}

void RemoveServices(const std::string& socket, const std::u16string* service) {
  win::FileLock lock(TablePath());
  if (!lock.held()) return;
  std::vector<ServiceEntry> t = ReadServices();
  std::erase_if(t, [&](const ServiceEntry& e) {
    return e.socket == socket && (!service || win::EqualsNoCase(e.service, *service));
  });
  WriteTable(t);
}

}  // namespace dde::wire
