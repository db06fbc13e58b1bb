#pragma once
// The DDE stand-in's wire: one stream socket per conversation. A frame is a
// fixed little-endian header, the item text (UTF-8) and the data bytes;
// every answer names the transaction it answers, so that a late answer to
// an asynchronous transaction is never taken for another.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dde/export.h"

namespace dde::wire {

namespace fs = std::filesystem;

enum Kind : uint32_t { kConnect = 1, kExecute = 2, kPoke = 3, kRequest = 4 };

constexpr size_t kMaxItemBytes = 1024;

struct Frame {
  uint32_t kind = 0;
  uint32_t id = 0;
  uint32_t fmt = 0;
  std::string item;  // the topic for kConnect
  std::vector<uint8_t> data;  // the service name (UTF-8) for kConnect
};

struct Answer {
  uint32_t id = 0;
  int32_t status = 0;  // kAccepted, kRefused or kBusy
  std::vector<uint8_t> data;
};
enum : int32_t { kAccepted = 0, kRefused = -1, kBusy = -2 };

// Send one whole frame or answer; false when the peer is gone or takes
// nothing for a second.
bool SendFrame(int fd, const Frame& f);
bool SendAnswer(int fd, const Answer& a);
// Read one whole frame or answer; false for a closed or malformed stream,
// or one whose frame is not whole within two seconds of its start.
DDE_API bool ReadFrame(int fd, Frame* f);
DDE_API bool ReadAnswer(int fd, Answer* a);
// True once bytes (or the end of the stream) can be read, within timeout.
bool Readable(int fd, int timeout_ms);

// The folder of the root's services and sockets (private to the user).
DDE_API fs::path DdeDir();
int Listen(const fs::path& socket);  // -1 on failure
DDE_API int Connect(const fs::path& socket);  // -1 when nobody listens
// Only the same user may talk to a server.
bool PeerIsSameUser(int fd);
// The connected peer's process id; 0 when unknown.
uint32_t PeerProcessId(int fd);

// The service table, "run/dde/services": lines "<socket file>\t<service>".
struct ServiceEntry {
  std::string socket;  // a file name within DdeDir()
  std::u16string service;
};
DDE_API std::vector<ServiceEntry> ReadServices();
// Adds or removes one line under the table's lock; entries whose socket has
// no listener any more are dropped on the way (asked before the lock is
// taken, without waiting on any listener).
bool AddService(const std::string& socket, const std::u16string& service);
void RemoveServices(const std::string& socket, const std::u16string* service);

}  // namespace dde::wire
