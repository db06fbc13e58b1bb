#pragma once
// The printer's side of the MLC link: it reads the host's packets as they
// arrive, answers the command channel, keeps the credits of each channel in
// both directions and hands channel data to its sockets. Faults are made by
// a script and by the Send* helpers, which put any bytes on the wire.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/printer/export.h"

namespace printer {

enum class MlcSocketKind : uint8_t { Stream, Packet };

struct MlcSocket {
  uint8_t psid = 0;
  MlcSocketKind kind = MlcSocketKind::Stream;
  // Largest packets, header included, the printer takes and sends.
  uint16_t to_printer_size = 4108;
  uint16_t to_host_size = 1030;
  // Packets the printer can hold from the host at once; a stream socket
  // consumes each packet as it comes, a packet socket one message at a time.
  uint16_t room = 8;
};

// The print socket (a stream of the framed command stream) and the status
// socket (one query frame in, one reply frame out).
inline constexpr uint8_t kMlcPrintSocket = 2;
inline constexpr uint8_t kMlcStatusSocket = 1;
PRINTER_API std::vector<MlcSocket> DefaultMlcSockets();

struct MlcLogEntry {
  bool from_host = false;
  std::vector<uint8_t> bytes;  // one whole packet, or the raw bytes sent
  bool operator==(const MlcLogEntry&) const = default;
};

struct MlcScript {
  std::set<uint8_t> refuse_open;    // peripheral sockets whose open gets result 1
  std::set<uint8_t> refuse_config;  // ... whose configuration gets result 1
  bool hold_replies = false;        // replies wait for ReleaseReplies (late) or forever
  int pad_next_reply = 0;           // bytes added to the next reply (a wrong length)
  // After this many more data packets from the host (0: never) the printer
  // fails: it sends MLC_ERROR with `error_code` and resets its side.
  int error_after_data = 0;
  uint8_t error_code = 0;
  bool withhold_credit = false;     // the host gets no send credit beyond what it holds
};

class PRINTER_API MlcPeripheral {
 public:
  using Wire = std::function<void(std::span<const uint8_t>)>;
  // Data the host sent on a socket; anything returned goes back on it.
  using SocketData = std::function<std::vector<uint8_t>(uint8_t psid, std::span<const uint8_t>)>;

  static constexpr uint8_t kRevision = 3;

  explicit MlcPeripheral(Wire to_host, std::vector<MlcSocket> sockets = DefaultMlcSockets());

  // Host bytes as they arrive; a packet is acted on once it is whole.
  void Take(std::span<const uint8_t> bytes);
  // The port ended the host's last write after part of it. A host goes on
  // from the first byte not taken; one that sends a cut stream packet again
  // whole starts it over, and the printer drops the part it holds. Which of
  // the two came shows in the bytes that follow: a start over repeats the
  // held part.
  void HostWriteCut();
  // Channel data for the host on an open channel of the socket, sent
  // against the host's credit; what the credit does not cover waits.
  bool Send(uint8_t psid, std::span<const uint8_t> bytes);

  void SetSocketData(SocketData handler) { socket_data_ = std::move(handler); }
  // A channel to the socket was opened (true) or closed, by the host or a reset.
  void SetChannelEvents(std::function<void(uint8_t psid, bool open)> events) { events_ = std::move(events); }
  std::vector<MlcSocket>& sockets() { return sockets_; }
  MlcScript& script() { return script_; }
  void ReleaseReplies();
  // A new link: channels closed, partial and held packets dropped; the log stays.
  void Restart();

  // Faults and raw traffic, logged like any other packet.
  void SendRaw(std::span<const uint8_t> bytes);
  void SendCommand(std::span<const uint8_t> payload, uint8_t credit = 0);
  void SendData(uint8_t hsid, uint8_t psid, std::span<const uint8_t> payload, uint8_t credit = 0);

  bool initialised() const { return initialised_; }
  bool exited() const { return exited_; }
  // The host socket of the open channel to the socket, or 0.
  uint8_t ChannelOf(uint8_t psid) const;
  // Credits each way: the host may send `to_printer`, the printer `to_host`.
  struct Credits {
    uint32_t to_printer = 0, to_host = 0;
  };
  Credits CreditsOf(uint8_t psid) const;
  const std::vector<MlcLogEntry>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // One text line for each MLC_ERROR the printer sent over bad host bytes.
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  struct Channel {
    uint8_t psid = 0;
    uint32_t to_printer = 0;  // data packets the host may still send
    uint32_t to_host = 0;     // data packets the printer may still send
    std::vector<std::vector<uint8_t>> waiting;  // data without credit yet
  };

  void Packet(const uint8_t* p, size_t size);
  void Command(const uint8_t* p, size_t size);
  void Data(const uint8_t* p, size_t size);
  void Reply(std::vector<uint8_t> payload);
  void Error(uint8_t code, const std::string& why);
  void Reset();
  void Flush(uint8_t hsid);
  void Put(const std::vector<uint8_t>& packet);
  const MlcSocket* Socket(uint8_t psid) const;
  const MlcSocket* SocketOf(const Channel& c) const { return Socket(c.psid); }

  Wire wire_;
  std::vector<MlcSocket> sockets_;
  SocketData socket_data_;
  std::function<void(uint8_t, bool)> events_;
  MlcScript script_;
  std::vector<uint8_t> pending_;  // an incomplete packet
  // The bytes of an incomplete data packet held when the host's write was
  // cut, while the bytes after them may still be its start over; 0 none.
  size_t cut_ = 0;
  std::vector<std::vector<uint8_t>> held_;
  std::map<uint8_t, Channel> channels_;  // by host socket
  std::map<uint8_t, std::pair<uint16_t, uint16_t>> configured_;  // sizes by psid
  std::vector<MlcLogEntry> log_;
  std::vector<std::string> faults_;
  bool initialised_ = false;
  bool exited_ = false;
  int awaited_ = -1;  // the reply the printer waits for, after its own command
};

}  // namespace printer
