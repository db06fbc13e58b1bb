/*
 * Plays the printer's end of a credit-controlled packet link. Host bytes gather in Take, which
 * cuts them into packets by their length field and hands those whose first byte is 0 to Command
 * and the rest to Data. Answers leave through Reply, Error or Flush and meet in Put, which logs
 * them and passes them to the wire callback. Channels exist between an accepted kOpen and a kClose
 * or Reset, and their two credit counts decide who may send. Error ends in Reset, so after a fault
 * the host has to start again with kInit.
 */
#include "platform/printer/mlc_peripheral.h"

#include <algorithm>
#include <cstdio>

namespace printer {

namespace {

// The header is host socket, peripheral socket, a big-endian length of two bytes, a credit byte
// and a last byte that Packet sets to 0.
constexpr size_t kHeader = 6;
constexpr size_t kMaxCommandPayload = 64;

enum : uint8_t {
  kInit = 0x00,
  kOpen = 0x01,
  kClose = 0x02,
  kCredit = 0x03,
  kCreditRequest = 0x04,
  kConfig = 0x07,
  kExit = 0x08,
  kError = 0x7F,
};
enum : uint8_t { kOk = 0, kRefused = 1, kNoChannel = 3, kUnsupported = 0xFF };
// MLC_ERROR codes.
enum : uint8_t {
  kErrLength = 0,
  kErrNoCredit = 1,
  kErrNotAwaited = 2,
  kErrCreditOverflow = 3,
  kErrNotInitialised = 4,
  kErrTooLong = 5,
  kErrBadSocket = 7,
};

std::string Hex(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

// High byte first: 0x10 0x0C reads as 4108. The caller makes sure that two bytes are there.
uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

std::vector<uint8_t> Packet(uint8_t hsid, uint8_t psid, uint8_t credit, std::span<const uint8_t> payload) {
  std::vector<uint8_t> p{hsid, psid};
  // The length field counts the header too, so a payload of 3 bytes gives 9. It has 16 bits, which
  // limits a payload to 65529 bytes.
  Put16(p, kHeader + payload.size());
  p.push_back(credit);
  p.push_back(0);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// The length of each command the host sends, header included.
int CommandLength(uint8_t code) {
  // Each length is 6 header bytes, 1 code byte and the arguments: kOpen's 11 leaves 4 argument
  // bytes, kConfig's 13 leaves 6.
  switch (code) {
    case kInit: return 8;
    case kOpen: return 11;
    case kClose: return 9;
    case kCredit: return 11;
    case kCreditRequest: return 11;
    case kConfig: return 13;
    case kExit: return 7;
    default: return -1;
  }
}

}  // namespace

std::vector<MlcSocket> DefaultMlcSockets() {
  return {{kMlcPrintSocket, MlcSocketKind::Stream, 4108, 1030, 8},
          {kMlcStatusSocket, MlcSocketKind::Packet, 1030, 1030, 1}};
}

MlcPeripheral::MlcPeripheral(Wire to_host, std::vector<MlcSocket> sockets)
    : wire_(std::move(to_host)), sockets_(std::move(sockets)) {}

void MlcPeripheral::Take(std::span<const uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  if (cut_) {
    const auto held = pending_.begin(), after = pending_.begin() + static_cast<std::ptrdiff_t>(cut_);
    // With 10 bytes held and 4 more come, 4 are compared and the choice stays open. Once 10 or
    // more have come, the first 10 decide it.
    const size_t seen = std::min(pending_.size() - cut_, cut_);
    if (!std::equal(after, after + static_cast<std::ptrdiff_t>(seen), held)) {
      cut_ = 0;  // the host went on from where it was cut
    } else if (seen == cut_) {
      pending_.erase(held, after);  // the packet came again whole from its start
      cut_ = 0;
    } else {
      return;  // too few bytes yet to tell
    }
  }
  while (pending_.size() >= kHeader) {
    const size_t length = Be16(&pending_[2]);
    const bool command = pending_[0] == 0;
    // The test against kHeader comes first because the subtraction after it is unsigned and would
    // wrap. A command may be 70 bytes long in total; 71 is refused as soon as its header is in.
    // The size of a data packet is judged in Data, once it is whole.
    if (length < kHeader || (command && length - kHeader > kMaxCommandPayload)) {
      // The rest of the packet cannot be found: what arrived is dropped.
      log_.push_back({true, {pending_.begin(), pending_.begin() + kHeader}});
      pending_.clear();
      cut_ = 0;
      Error(kErrLength, "length field " + std::to_string(length) +
                            (length < kHeader ? " below 6" : ": command payload over 64 bytes"));
      return;
    }
    // The partial packet stays in pending_ for the next Take.
    if (pending_.size() < length) return;
    // The packet is copied out and removed before it is acted on, so its bytes stay valid even if
    // a callback clears pending_ through Restart.
    std::vector<uint8_t> packet(pending_.begin(), pending_.begin() + length);
    pending_.erase(pending_.begin(), pending_.begin() + length);
    log_.push_back({true, packet});
    if (command)
      Command(packet.data(), packet.size());
    else
      Data(packet.data(), packet.size());
  }
}

void MlcPeripheral::HostWriteCut() {
  // Cut again while the bytes since the last cut still repeat the held
  // part: the host started the packet over and that try was cut too.
  if (cut_ && pending_.size() > cut_) {
    // With 10 bytes held and 4 of the repeat come, the 10 go and the 4 become the new held part,
    // marked again below.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(cut_));
    cut_ = 0;
  }
  // Commands are never sent again whole; they always go on.
  if (!cut_ && !pending_.empty() && pending_[0] != 0) cut_ = pending_.size();
}

const MlcSocket* MlcPeripheral::Socket(uint8_t psid) const {
  for (const auto& s : sockets_)
    if (s.psid == psid) return &s;
  return nullptr;
}

// 0 can mean no channel because kOpen refuses host socket 0. It also refuses a second channel to
// the same peripheral socket, so at most one entry matches.
uint8_t MlcPeripheral::ChannelOf(uint8_t psid) const {
  for (const auto& [hsid, c] : channels_)
    if (c.psid == psid) return hsid;
  return 0;
}

MlcPeripheral::Credits MlcPeripheral::CreditsOf(uint8_t psid) const {
  const auto it = channels_.find(ChannelOf(psid));
  if (it == channels_.end()) return {};
  return {it->second.to_printer, it->second.to_host};
}

void MlcPeripheral::Command(const uint8_t* p, size_t size) {
  if (size == kHeader) return;  // an empty command packet carries nothing
  const uint8_t code = p[kHeader];
  if (code >= 0x80) {
    // The host answers the printer's own commands only.
    if (awaited_ != code) return Error(kErrNotAwaited, "reply " + Hex(code) + " not awaited");
    awaited_ = -1;
    return;
  }
  // An error from the host is not answered, and it is obeyed whatever its length and even before
  // kInit.
  if (code == kError) return Reset();
  const int length = CommandLength(code);
  // Unknown codes are answered before the length and initialisation checks: 0x05 gets 0x85 with
  // kUnsupported and the link stays up.
  if (length < 0) return Reply({static_cast<uint8_t>(code | 0x80), kUnsupported});
  // The exact match is what keeps the argument reads below inside the packet.
  if (static_cast<size_t>(length) != size)
    return Error(kErrLength, "command " + Hex(code) + " of " + std::to_string(size) + " bytes");
  if (!initialised_ && code != kInit) return Error(kErrNotInitialised, "command " + Hex(code) + " before MLC_INIT");
  const uint8_t* a = p + kHeader + 1;  // the command's arguments
  switch (code) {
    case kInit:
      // A repeated kInit closes the open channels first. Reset clears initialised_, so the flag
      // has to be set after it.
      Reset();
      initialised_ = true;
      exited_ = false;
      return Reply({0x80, kOk, kRevision});
    case kOpen: {
      const uint8_t hsid = a[0], psid = a[1];
      const MlcSocket* s = Socket(psid);
      if (!s || hsid == 0 || channels_.count(hsid) || ChannelOf(psid) || script_.refuse_open.count(psid))
        return Reply({0x81, kRefused, 0, 0});
      // The host starts with credit for the socket's whole room, and the printer with the credit
      // the host offered.
      channels_[hsid] = Channel{psid, s->room, Be16(a + 2), {}};
      std::vector<uint8_t> r{0x81, kOk};
      Put16(r, s->room);
      // The reply goes out before the event, so data that the callback sends follows it on the
      // wire, unless the script holds replies.
      Reply(r);
      if (events_) events_(psid, true);
      return;
    }
    case kClose: {
      const auto it = channels_.find(a[0]);
      if (it == channels_.end() || it->second.psid != a[1]) return Reply({0x82, kRefused});
      // Copied because erasing the channel ends the life of what the iterator points to. Data
      // still waiting for credit goes with the channel.
      const uint8_t psid = it->second.psid;
      channels_.erase(it);
      Reply({0x82, kOk});
      if (events_) events_(psid, false);
      return;
    }
    case kCredit: {
      const auto it = channels_.find(a[0]);
      if (it == channels_.end()) return Error(kErrBadSocket, "credit for host socket " + Hex(a[0]) + ", not open");
      if (it->second.psid != a[1]) return Reply({0x83, kNoChannel});
      // The sum has 32 bits, so it cannot wrap before the check: 0xFFF0 plus 0x20 gives 0x10010
      // and is refused.
      const uint32_t sum = it->second.to_host + Be16(a + 2);
      if (sum > 0xFFFF) return Error(kErrCreditOverflow, "credit past 0xFFFF");
      it->second.to_host = sum;
      Reply({0x83, kOk});
      Flush(a[0]);
      return;
    }
    case kCreditRequest: {
      const auto it = channels_.find(a[0]);
      if (it == channels_.end() || it->second.psid != a[1]) return Reply({0x84, kNoChannel, 0, 0});
      Channel& c = it->second;
      const uint32_t room = SocketOf(c) ? SocketOf(c)->room : 0;
      // The grant stops at the free room: with room 8 and 5 credits outstanding, a request for 10
      // gets 3. Right after an open it is 0, since the host already holds the full room.
      const uint32_t grant = script_.withhold_credit
                                 ? 0
                                 : std::min<uint32_t>(Be16(a + 2), room > c.to_printer ? room - c.to_printer : 0);
      c.to_printer += grant;
      std::vector<uint8_t> r{0x84, kOk};
      Put16(r, grant);
      return Reply(r);
    }
    case kConfig: {
      const uint8_t psid = a[0];
      const MlcSocket* s = Socket(psid);
      if (!s || script_.refuse_config.count(psid)) return Reply({0x87, kRefused, 0, 0, 0, 0, a[5]});
      // Neither side sends more than the other takes; a packet carries at
      // least one byte.
      const uint16_t to_printer = static_cast<uint16_t>(std::clamp<uint32_t>(Be16(a + 1), kHeader + 1, s->to_printer_size));
      const uint16_t to_host = static_cast<uint16_t>(std::clamp<uint32_t>(Be16(a + 3), kHeader + 1, s->to_host_size));
      // Kept by peripheral socket, not by channel: sizes may be set before the open, outlast a
      // close and go with Reset.
      configured_[psid] = {to_printer, to_host};
      std::vector<uint8_t> r{0x87, kOk};
      Put16(r, to_printer);
      Put16(r, to_host);
      r.push_back(a[5]);
      return Reply(r);
    }
    case kExit:
      Reply({0x88, kOk});
      Reset();
      exited_ = true;
      return;
  }
}

void MlcPeripheral::Data(const uint8_t* p, size_t size) {
  if (size == kHeader) return;  // no payload: ignored, credit byte included
  const uint8_t hsid = p[0], psid = p[1];
  const auto it = channels_.find(hsid);
  if (it == channels_.end() || it->second.psid != psid)
    return Error(kErrBadSocket, "data for sockets " + Hex(hsid) + "/" + Hex(psid) + ", no such channel");
  Channel& c = it->second;
  const auto sizes = configured_.find(psid);
  const size_t largest =
      (sizes != configured_.end() ? sizes->second.first : (SocketOf(c) ? SocketOf(c)->to_printer_size : 0)) - kHeader;
  if (size - kHeader > largest)
    return Error(kErrTooLong, "data of " + std::to_string(size - kHeader) + " bytes, at most " + std::to_string(largest));
  if (c.to_printer == 0) return Error(kErrNoCredit, "data without credit");
  if (c.to_host + p[4] > 0xFFFF) return Error(kErrCreditOverflow, "credit past 0xFFFF");
  // The count drops only for packets that passed the checks above. With 3, two packets are taken
  // and the third gets the error.
  if (script_.error_after_data > 0 && --script_.error_after_data == 0)
    return Error(script_.error_code, "a scripted printer error");
  // Both counts change before the handler runs, since it may close the channel and leave `c`
  // dangling. The credit spent here is also the room that Flush can give back.
  --c.to_printer;
  c.to_host += p[4];
  std::vector<uint8_t> answer;
  if (socket_data_) answer = socket_data_(psid, {p + kHeader, size - kHeader});
  // The handler may have closed or reset the link.
  if (!answer.empty() && ChannelOf(psid) == hsid) Send(psid, answer);
  // Needed even without an answer, as the packet's credit byte may release data that was waiting.
  // If the channel is gone, Flush does nothing.
  Flush(hsid);
}

// True means the data was queued, not that it was sent. Without a channel nothing is kept.
bool MlcPeripheral::Send(uint8_t psid, std::span<const uint8_t> bytes) {
  const uint8_t hsid = ChannelOf(psid);
  if (hsid == 0) return false;
  Channel& c = channels_[hsid];
  const auto sizes = configured_.find(psid);
  const size_t largest =
      (sizes != configured_.end() ? sizes->second.second : (SocketOf(c) ? SocketOf(c)->to_host_size : kHeader + 1)) -
      kHeader;
  // With the default limit of 1030 a packet carries 1024 bytes, so 2500 bytes go as 1024, 1024 and
  // 452.
  for (size_t at = 0; at < bytes.size(); at += largest)
    c.waiting.emplace_back(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + largest));
  Flush(hsid);
  return true;
}

void MlcPeripheral::Flush(uint8_t hsid) {
  const auto it = channels_.find(hsid);
  if (it == channels_.end()) return;
  Channel& c = it->second;
  const uint32_t room = SocketOf(c) ? SocketOf(c)->room : 0;
  while (c.to_host > 0 && !c.waiting.empty()) {
    // Each packet returns the room the host's packets left free.
    const uint8_t credit = script_.withhold_credit ? 0
        : static_cast<uint8_t>(std::min<uint32_t>(room > c.to_printer ? room - c.to_printer : 0, 255));
    c.to_printer += credit;
    --c.to_host;
    const std::vector<uint8_t> payload = std::move(c.waiting.front());
    c.waiting.erase(c.waiting.begin());
    Put(printer::Packet(hsid, c.psid, credit, payload));
  }
}

void MlcPeripheral::Reply(std::vector<uint8_t> payload) {
  // The padding is part of the payload before the packet is built, so the length field still
  // agrees with the bytes sent. A negative count adds nothing.
  payload.insert(payload.end(), static_cast<size_t>(std::max(script_.pad_next_reply, 0)), uint8_t{0});
  script_.pad_next_reply = 0;
  std::vector<uint8_t> packet = printer::Packet(0, 0, 0, payload);
  // A held reply enters the log when it is released. Errors do not come this way, so they can
  // overtake it.
  if (script_.hold_replies)
    held_.push_back(std::move(packet));
  else
    Put(packet);
}

void MlcPeripheral::ReleaseReplies() {
  std::vector<std::vector<uint8_t>> held;
  // Swapped out first, so that a reply held while these go out joins a fresh list instead of the
  // one being walked.
  held.swap(held_);
  for (const auto& p : held) Put(p);
}

void MlcPeripheral::Restart() {
  pending_.clear();
  cut_ = 0;
  held_.clear();
  exited_ = false;
  Reset();
}

// Bytes already in pending_ are kept, so packets behind the bad one are still read. Until a kInit
// they meet a closed link, and a further known command of the right length draws another error.
void MlcPeripheral::Error(uint8_t code, const std::string& why) {
  faults_.push_back("MLC_ERROR " + std::to_string(code) + " sent: " + why + "; link reset");
  const uint8_t payload[] = {kError, code};
  Put(printer::Packet(0, 0, 0, payload));
  Reset();
}

void MlcPeripheral::Reset() {
  std::map<uint8_t, Channel> closed;
  // The map is emptied before the events run, so a callback finds no channel to send on and cannot
  // disturb the loop. exited_, held_ and pending_ are left alone.
  closed.swap(channels_);
  if (events_)
    for (const auto& [hsid, c] : closed) events_(c.psid, false);
  configured_.clear();
  initialised_ = false;
  awaited_ = -1;
}

void MlcPeripheral::Put(const std::vector<uint8_t>& packet) {
  // Logged before the callback, so the entry is there even when the wire answers at once or is not
  // set.
  log_.push_back({false, packet});
  if (wire_) wire_(packet);
}

void MlcPeripheral::SendRaw(std::span<const uint8_t> bytes) { Put({bytes.begin(), bytes.end()}); }

void MlcPeripheral::SendCommand(std::span<const uint8_t> payload, uint8_t credit) {
  // The printer's own commands await the host's reply (an MLC_ERROR does not).
  if (!payload.empty() && payload[0] < 0x80 && payload[0] != kError) awaited_ = payload[0] == 0x05 ? 0x86 : payload[0] | 0x80;
  Put(printer::Packet(0, 0, credit, payload));
}

void MlcPeripheral::SendData(uint8_t hsid, uint8_t psid, std::span<const uint8_t> payload, uint8_t credit) {
  // Neither the channel nor its credits are looked at or changed, so the sockets and the credit
  // may be ones the host does not expect.
  Put(printer::Packet(hsid, psid, credit, payload));
}

}  // namespace printer
