#pragma once
// A device behind a port name, served on a socket under the run folder
// (this user only) by a thread of the process that makes it: a test, or a
// program standing in for the printer. Every open, close, request and
// write is logged with the process that made it; scripts make the device
// misbehave; the printer's side reads the host's bytes and puts bytes on
// the reverse channel.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/parport/export.h"

namespace par {

namespace wire {
struct Frame;
}

// The device a name of CreateFile reaches ("\\.\LPT1" and "\\.\CVK41" give
// "LPT1", "\\.\NONSPOOLED_COM1" gives "NONSPOOLED_COM1"); empty for a name
// that reaches none.
PARPORT_API std::string DeviceKey(std::u16string_view file_name);
// Where the device of that key listens.
PARPORT_API std::string DeviceSocketPath(std::string_view key);

struct LogEntry {
  enum Kind { kOpen, kClose, kRequest, kWrite };
  Kind kind = kOpen;
  pid_t process = 0;
  uint32_t code = 0;              // requests: the control code
  std::vector<uint8_t> in;        // requests: bytes in; writes: the bytes taken
  bool ok = true;                 // requests: the answer
  std::vector<uint8_t> out;       // requests: bytes out
  bool operator==(const LogEntry&) const = default;
};

class PARPORT_API Device {
 public:
  struct Settings {
    uint32_t capabilities = 0x1 | 0x4 | 0x100 | 0x200;
    std::set<uint8_t> input_modes{2, 4, 6, 8, 10, 11};   // modes the driver accepts
    std::set<uint8_t> output_modes{2, 4, 6, 8, 10, 11};
    uint8_t input_mode = 4, output_mode = 2;  // current
    std::vector<uint8_t> device_id;           // as the request answers it
  };
  struct Script {
    // Bytes the device still takes before it stops taking data (-1: no
    // end; 0: it takes nothing).
    int64_t take_limit = -1;
    // The next `short_writes` writes each take at most `short_write` bytes
    // and end there: answered as done with the short count, or, with an
    // error set, as a failure of that error with the short count (512: the
    // printer timed out). The bytes taken reach the printer either way.
    uint32_t short_writes = 0;
    uint32_t short_write = 0;
    uint32_t short_write_error = 0;
    bool fail_reads = false;
    std::set<uint32_t> refused_codes;
  };
  // What the printer behind the port sees; called on the device's thread,
  // in the order the host's calls reached it, never under the device lock.
  struct Printer {
    std::function<void(std::span<const uint8_t>)> host_bytes;
    // The device ended a write after part of it (a short write or a take
    // limit of the script), after host_bytes had what it took.
    std::function<void()> write_cut;
    std::function<void(uint8_t)> ecp_address;
    std::function<void()> opened, closed;  // a handle came and went
  };

  // Serves the device of the key (see DeviceKey); valid() is false when
  // its socket cannot be made. With serve false, openers wait in the
  // socket's backlog until Start: a printer plugged in before then sees
  // every byte from the first open on.
  explicit Device(std::string_view key, bool serve = true);
  // Starts serving; does nothing when it already serves.
  void Start();
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool valid() const { return listener_ >= 0; }

  // A device ID text, stored with its 2-byte big-endian length that counts
  // itself.
  void SetDeviceId(std::string_view text);
  void Configure(const std::function<void(Settings&)>& change);
  Settings settings() const;
  void SetScript(const Script& script);
  void SetPrinter(Printer printer);
  // While paused the device takes no request and answers none, as a
  // printer whose process is stopped: requests and new handles wait, in
  // order, and are served once it goes on.
  void Pause(bool paused);

  // Reverse-channel bytes, read by whichever handle reads first.
  void PutReverse(std::span<const uint8_t> bytes);
  std::vector<LogEntry> Log() const;
  void ClearLog();
  // Every byte the host wrote, in order across handles and processes.
  std::vector<uint8_t> HostBytes() const;
  // Every byte put on the reverse channel, in order, read or not.
  std::vector<uint8_t> ReverseBytes() const;
  std::vector<uint8_t> EcpAddresses() const;
  uint32_t pings() const;
  int open_handles() const;

 private:
  struct Client;
  struct Answer;
  void Serve();
  // Answers the requests that have come in whole; false when the client is
  // to go.
  bool TakeRequests(Client& c);
  bool TakeRequest(Client& c, const wire::Frame& frame);
  Answer Control(pid_t pid, uint32_t code, const std::vector<uint8_t>& in, uint32_t out_size);
  // Listens again where its socket was removed (with the root's run/, say),
  // as a printer on its cable stays there: new handles reach it.
  void KeepSocket();
  bool IsSocket() const;

  std::string key_, path_;
  uint64_t root_ = 0;                        // the root it serves in
  std::pair<uint64_t, uint64_t> socket_{};  // the file that is its socket
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  mutable std::mutex lock_;
  // Held by the serving thread from taking a printer callback until it has
  // run, so that SetPrinter returns only once no old callback can still run.
  std::mutex callback_lock_;
  Settings settings_;
  Script script_;
  Printer printer_;
  std::vector<uint8_t> reverse_;
  std::vector<LogEntry> log_;
  std::vector<uint8_t> host_bytes_;
  std::vector<uint8_t> reverse_bytes_;
  std::vector<uint8_t> ecp_addresses_;
  uint32_t pings_ = 0;
  int open_ = 0;
  bool paused_ = false;
  std::vector<std::unique_ptr<Client>> clients_;
  std::thread thread_;
};

}  // namespace par
