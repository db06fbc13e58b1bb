/*
 * Carries DDE conversations over local stream sockets and keeps the table of which socket serves
 * which service. Senders build a whole frame or answer in memory; readers take the fixed header
 * first, check its magic and lengths, then read the bytes those lengths announce. ReadServices
 * parses the table without a lock, while AddService and RemoveServices read, change and rewrite it
 * under one lock, so that neither loses the other's change.
 */
#include "platform/dde/wire.h"

#include <sys/socket.h>

#include <cstring>
#include <set>
#include <sstream>

#include "platform/dde/dde.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/le_bytes.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace dde::wire {

namespace {

constexpr char kFrameMagic[4] = {'B', 'D', 'E', '1'};
constexpr char kAnswerMagic[4] = {'B', 'D', 'A', '1'};
// Four magic bytes and five 32-bit fields make 4 + 5 * 4 = 24; an answer has three fields, so 4 +
// 3 * 4 = 16. A new field must change these sizes on both sides.
constexpr size_t kFrameHeader = 24, kAnswerHeader = 16;
// The most a whole frame or answer may take to arrive once it has begun:
// one peer that trickles never holds a server's listener for long.
constexpr uint32_t kFrameMs = 2000;

fs::path TablePath() { return DdeDir() / "services"; }

bool Alive(const std::string& socket) { return win::ListenerAt(DdeDir() / socket); }

// Replaces the whole table, so the caller must hold its lock from reading the entries until this
// returns.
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

// The item must stay within kMaxItemBytes and the data within kMaxDataBytes, or ReadFrame refuses
// the frame. A 3-byte item with 2 data bytes goes out as 24 + 3 + 2 = 29 bytes.
bool SendFrame(int fd, const Frame& f) {
  std::vector<uint8_t> v(kFrameMagic, kFrameMagic + 4);
  le::Append32(v, f.kind);
  le::Append32(v, f.id);
  le::Append32(v, f.fmt);
  le::Append32(v, static_cast<uint32_t>(f.item.size()));
  le::Append32(v, static_cast<uint32_t>(f.data.size()));
  v.insert(v.end(), f.item.begin(), f.item.end());
  v.insert(v.end(), f.data.begin(), f.data.end());
  return win::SendAll(fd, v.data(), v.size());
}

bool SendAnswer(int fd, const Answer& a) {
  std::vector<uint8_t> v(kAnswerMagic, kAnswerMagic + 4);
  le::Append32(v, a.id);
  le::Append32(v, static_cast<uint32_t>(a.status));
  le::Append32(v, static_cast<uint32_t>(a.data.size()));
  v.insert(v.end(), a.data.begin(), a.data.end());
  return win::SendAll(fd, v.data(), v.size());
}

bool ReadFrame(int fd, Frame* f) {
  // One deadline covers header, item and data together; a slow header leaves less time for the
  // rest.
  const win::Deadline deadline(kFrameMs);
  uint8_t h[kFrameHeader];
  if (!win::ReadAll(fd, h, sizeof h, deadline) || std::memcmp(h, kFrameMagic, 4) != 0) return false;
  f->kind = le::Load32(h + 4), f->id = le::Load32(h + 8), f->fmt = le::Load32(h + 12);
  uint32_t item = le::Load32(h + 16), data = le::Load32(h + 20);
  // The lengths come from the peer, so they are bounded before they size a buffer. By now *f is
  // partly overwritten, so its contents count only after a true result.
  if (item > kMaxItemBytes || data > kMaxDataBytes) return false;
  f->item.assign(item, '\0');
  f->data.assign(data, 0);
  return win::ReadAll(fd, reinterpret_cast<uint8_t*>(f->item.data()), item, deadline) &&
         win::ReadAll(fd, f->data.data(), data, deadline);
}

bool ReadAnswer(int fd, Answer* a) {
  const win::Deadline deadline(kFrameMs);
  uint8_t h[kAnswerHeader];
  if (!win::ReadAll(fd, h, sizeof h, deadline) || std::memcmp(h, kAnswerMagic, 4) != 0) return false;
  // The status travels as unsigned bits: kRefused, -1, is sent as 0xFFFFFFFF and cast back here.
  a->id = le::Load32(h + 4), a->status = static_cast<int32_t>(le::Load32(h + 8));
  uint32_t data = le::Load32(h + 12);
  if (data > kMaxDataBytes) return false;
  a->data.assign(data, 0);
  return win::ReadAll(fd, a->data.data(), data, deadline);
}

bool Readable(int fd, int timeout_ms) { return win::Readable(fd, timeout_ms); }

fs::path DdeDir() { return win::RunFolder("dde"); }

int Listen(const fs::path& socket) { return win::ListenLocal(socket); }

int Connect(const fs::path& socket) { return win::ConnectLocal(socket); }

bool PeerIsSameUser(int fd) { return win::PeerIsSameUser(fd); }

uint32_t PeerProcessId(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0 ? uint32_t(cred.pid) : 0;
}

std::vector<ServiceEntry> ReadServices() {
  std::vector<ServiceEntry> t;
  auto text = win::ReadFile(TablePath());
  if (!text) return t;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    // Skips a line without a tab, or with nothing before or after the first one. "s1\tcalc" has
    // its tab at 2 and gives "s1" and "calc".
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
    std::string socket = line.substr(0, tab);
    // The name is later joined to DdeDir(), so one that could lead out of that folder is dropped.
    if (socket.find('/') != std::string::npos || socket == "." || socket == "..") continue;
    t.push_back(ServiceEntry{socket, win::FromUtf8(line.substr(tab + 1))});
  }
  return t;
}

bool AddService(const std::string& socket, const std::u16string& service) {
  if (!Storable(service)) return false;
  // Servers that ended are found before the table is locked, so that the
  // lock is never held across other processes' sockets. Socket names are
  // never used twice, so an ended server cannot come back meanwhile.
  std::set<std::string> ended;
  for (const ServiceEntry& e : ReadServices())
    if (e.socket != socket && !ended.count(e.socket) && !Alive(e.socket)) ended.insert(e.socket);
  win::FileLock lock(TablePath());
  if (!lock.held()) return false;
  // Read again under the lock, as another process may have changed the table since the first read.
  std::vector<ServiceEntry> t = ReadServices();
  std::erase_if(t, [&](const ServiceEntry& e) { return ended.count(e.socket) != 0; });
  // A service already listed for this socket, in whatever case, counts as added and gets no second
  // line.
  for (const ServiceEntry& e : t)
    if (e.socket == socket && win::EqualsNoCase(e.service, service)) return true;
  t.push_back(ServiceEntry{socket, service});
  return WriteTable(t);
}

void RemoveServices(const std::string& socket, const std::u16string* service) {
  win::FileLock lock(TablePath());
  if (!lock.held()) return;
  std::vector<ServiceEntry> t = ReadServices();
  // A null service removes all of the socket's lines.
  std::erase_if(t, [&](const ServiceEntry& e) {
    return e.socket == socket && (!service || win::EqualsNoCase(e.service, *service));
  });
  WriteTable(t);
}

}  // namespace dde::wire
