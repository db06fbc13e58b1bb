/*
 * Runs the packet protocol on a port: it sends commands and data, reads incoming packets, keeps
 * the credit counts and resets the link when an exchange fails. PollForData reads a header and
 * passes command packets (first byte 0) to ProcessMLCPacket, others to ProcessDataPacket. A
 * command that awaits an answer is sent, then recorded in bLastMlcCommand, and then ReceivePacket
 * polls until ProcessReply has matched the answer to that record. The handlers mostly just return
 * kPacketUnrecoverable on failure, and PollForData then calls StartAllOverAgain.
 */
#include "io/chanlink/engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "io/chanlink/channels.h"
#include "io/chanlink/state.h"
#include "io/chanlink/trace.h"
#include "io/portlink/vcomm_exports.h"
#include "platform/win/clock.h"

namespace chanlink {

namespace {

// Header bytes: hsid, psid, total length with the high byte first and these six included, credit,
// and a last byte that commands send as 0.
constexpr uint32_t kHeader = 6;
// Sizes the stack buffer in ProcessMLCPacket, which turns a longer command away before reading it.
constexpr uint32_t kMaxCommandPayload = 64;
// Reads and writes take this error as "nothing yet" and try again; other errors end the exchange.
constexpr uint32_t kPrinterTimeout = 512;  // CE_PTO
constexpr uint8_t kUnsupportedCommand = 0xFF;

// High byte first: the bytes 1, 10 give 266.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint8_t Hi(uint32_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t Lo(uint32_t v) { return static_cast<uint8_t>(v); }

// Keeps the waiting loops from spinning between two empty rounds.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

uint32_t PortError(int port) { return Io().last_error(PortHandle(port)); }

// The payload size the printer sends on the channel's socket, 0 when unknown.
uint16_t PtoHSize(int port, uint16_t index) {
  // With 0 both data handlers refuse any payload that is not empty, since it exceeds the largest
  // size.
  SocketInfo s{};
  return ReadSocketInfo(port, index, &s) ? s.wPtoHPacketSize : 0;
}

// Only reports to the printer. The reset is left to the caller further up, which sees
// kPacketUnrecoverable.
int Error(int port, uint8_t code) {
  SendErrorPacket(port, code, false);
  return kPacketUnrecoverable;
}

// Reads a payload into a ring at `at`, wrapping at its end.
bool ReadIntoRing(int port, uint8_t* ring, uint32_t size, uint32_t at, uint32_t count, uint32_t* end) {
  // Needs at < size and count no larger than the free space. Size 100, at 90, count 25: 10 bytes
  // go to the end, 15 to the start, and *end is 15; with count 10 it is 0, not 100. On failure
  // *end stays unset, so the caller's write position does not move.
  uint32_t got = 0;
  const uint32_t first = std::min(count, size - at);
  if (MultiVCOMMRead(port, ring + at, first, &got) != 1 || got != first) return false;
  if (first < count) {
    if (MultiVCOMMRead(port, ring, count - first, &got) != 1 || got != count - first) return false;
    *end = count - first;
  } else {
    *end = at + count == size ? 0 : at + count;
  }
  return true;
}

// Checks size and room before taking a byte. The positions and wLength change only after the whole
// payload has arrived, so a failed read never shows in the ring.
int ProcessStreamData(int port, StreamChannel* c, uint8_t credit, uint32_t payload) {
  const uint16_t largest = PtoHSize(port, c->wSocketIndex);
  // The ring is used only when its fields agree with each other; a position at or past wAllocated
  // would put the read outside the buffer.
  const bool ring = (c->bFlags & 1) && c->hBuffer && c->wAllocated == c->lLastPos && c->wLength <= c->wAllocated &&
                    c->lWritePos < c->wAllocated && c->lReadPos < c->wAllocated;
  if (payload > largest) return Error(port, 5);
  if (!ring || c->wAllocated - c->wLength < payload) return Error(port, 1);
  if (AddStreamCredits(port, c, credit) == kPacketUnrecoverable) return kPacketUnrecoverable;
  Locked<uint8_t> buffer(port, c->hBuffer);
  uint32_t end = 0;
  if (!buffer || !ReadIntoRing(port, buffer.get(), c->wAllocated, c->lWritePos, payload, &end)) return Error(port, 6);
  c->lWritePos = end;
  // Adds what the packet left unused of the largest size: 100 bytes under a limit of 512 add 412.
  c->wAvailBytes += largest - payload;
  c->wLength += payload;
  if (c->wLength > 0 && c->fReadPending) {
    // Cleared before the call, so one pending read gets one notification. The length passed on is
    // capped at 65535 because the argument has 16 bits.
    c->fReadPending = 0;
    NotifyClient(port, &c->head, kMlcReadStream, static_cast<uint16_t>(std::min<uint32_t>(+c->wLength, 0xFFFF)));
  }
  return kPacketProcessed;
}

// Stores one message per buffer slot; a length of 0 marks a slot as free. With no free slot the
// packet is an error, not a wait.
int ProcessMessagePkt(int port, MessageChannel* m, uint8_t credit, uint32_t payload) {
  const uint16_t largest = PtoHSize(port, m->wSocketIndex);
  if (payload > largest) return Error(port, 5);
  if (m->wCredits + credit > 0xFFFF) return Error(port, 3);
  m->wCredits = static_cast<uint16_t>(m->wCredits + credit);
  // Any count other than 2 is treated as a single buffer.
  const int slots = m->bBufferCount == 2 ? 2 : 1;
  // A message never overwrites one that is waiting.
  int slot = -1;
  for (int i = 0; i < slots && slot < 0; ++i)
    if (m->wMessageLength[i] == 0) slot = i;
  if (slot < 0 || !m->hMessageBuffer[slot]) return Error(port, 1);
  Locked<uint8_t> buffer(port, m->hMessageBuffer[slot]);
  uint32_t got = 0;
  if (!buffer || MultiVCOMMRead(port, buffer.get(), payload, &got) != 1 || got != payload) return Error(port, 6);
  // Changed only when it names no valid slot, so the older message stays first: with one waiting
  // in slot 0, a second goes to slot 1 and this remains 0.
  if (m->iNextMessage < 0 || m->iNextMessage >= slots) m->iNextMessage = slot;
  m->wMessageLength[slot] = static_cast<uint16_t>(payload);
  NotifyClient(port, &m->head, kMlcReadMessage, static_cast<uint16_t>(payload));
  return kPacketProcessed;
}

}  // namespace

// Returns 0 on success, so callers compare with kPacketUnrecoverable only. On overflow the count
// stays as it was: 65530 plus 10 is 65540, above the 65535 limit.
int AddStreamCredits(int port, StreamChannel* c, uint32_t credits) {
  const uint32_t sum = c->wHostHtoPCredits + credits;
  if (sum > 0xFFFF) {
    SendErrorPacket(port, 3, false);
    return kPacketUnrecoverable;
  }
  // The client is told only when the count leaves zero; credits added to a count above zero bring
  // no notification.
  const bool was_empty = c->wHostHtoPCredits == 0;
  c->wHostHtoPCredits = sum;
  if (was_empty && credits > 0) {
    c->fRequestedCredits = 0;
    NotifyClient(port, &c->head, kMlcWriteReady, 0);
  }
  return 0;
}

int ProcessDataPacket(int port, const uint8_t* header, uint32_t payload) {
  // Port in the high byte, hsid in the low one: port 1 and hsid 0x82 give 0x0182.
  const uint16_t handle = static_cast<uint16_t>(port << 8 | header[0]);
  if (!CheckPortAndHsid(port, handle)) return Error(port, 7);
  // The channel stays locked until its payload is stored. The psid must match too, or the data
  // would reach a channel paired with another socket.
  Locked<ChannelHead> c = LockChannel(port, SlotOf(handle));
  if (!c || c->bPsid != header[1]) return Error(port, 7);
  if (c->bType == kStreamChannel)
    return ProcessStreamData(port, reinterpret_cast<StreamChannel*>(c.get()), header[4], payload);
  return ProcessMessagePkt(port, reinterpret_cast<MessageChannel*>(c.get()), header[4], payload);
}

namespace {

// The length of each reply the host awaits, header included (0x88 is not checked).
uint32_t ReplyLength(uint8_t code) {
  // Six header bytes plus the payload. 0x80 has code, result and revision, which makes 9; 0x87 has
  // seven payload bytes, which makes 13.
  switch (code) {
    case 0x80: return 9;
    case 0x81: return 10;
    case 0x82: return 8;
    case 0x83: return 8;
    case 0x84: return 10;
    case 0x87: return 13;
    default: return 0;
  }
}

// Applies the printer's answer to the last command. `interest` is 0 or the hsid the caller waits
// on; the replies that change a channel find it through this value, as they carry no hsid that is
// read here.
int ProcessReply(int port, const uint8_t* p, uint32_t total, uint8_t interest) {
  PerPortInfo& i = Ppi(port);
  const uint8_t code = p[0];
  // A reply is its command with the high bit set, so 0x84 is accepted only while command 4 is
  // outstanding.
  if (code == 0x85 || code == 0x86 || code > 0x88 || i.bLastMlcCommand != (code & 0x7F)) return Error(port, 2);
  // Cleared before the result is looked at, so a refused command also leaves the port free for the
  // next; MLCCreditRequest sends only in this state.
  i.bLastMlcCommand = kNoCommand;
  if (code == 0x88) return kPacketProcessed;
  if (total != ReplyLength(code)) return Error(port, 0);
  // Only 0x80 may come before the link is up, as it is the reply that sets the flag.
  if (code != 0x80 && !i.fMlcInitDone) return Error(port, 4);
  if (p[1] != 0) return kPacketRefused;
  // Hsid 0x82 is slot 2; without an interest the slot is -1 and no channel is locked.
  const int slot = interest ? interest - 0x80 : -1;
  switch (code) {
    case 0x80:
      i.bPeripheralRevision = p[2];
      i.fMlcInitDone = 1;
      break;
    case 0x81:
    case 0x82:
    case 0x84: {
      Locked<ChannelHead> c = slot >= 0 ? LockChannel(port, slot) : Locked<ChannelHead>{};
      if (!c) return Error(port, code == 0x84 ? 0xFF : 2);
      const uint16_t credits = Be16(p + 2);
      if (code == 0x82) {
        c->fOpen = 0;
      } else if (c->bType == kStreamChannel) {
        if (AddStreamCredits(port, reinterpret_cast<StreamChannel*>(c.get()), credits) == kPacketUnrecoverable)
          return kPacketUnrecoverable;
      } else {
        auto* m = reinterpret_cast<MessageChannel*>(c.get());
        // For a message channel the open reply sets the count, while a credit reply adds to it.
        if (code == 0x81) {
          m->wCredits = credits;
        } else {
          if (m->wCredits + credits > 0xFFFF) return Error(port, 3);
          m->wCredits = static_cast<uint16_t>(m->wCredits + credits);
        }
      }
      // Set after the credits, so a credit overflow returns with the channel not marked open.
      if (code == 0x81) c->fOpen = 1;
      break;
    }
    case 0x87: {
      // Both sizes count the header, and the table stores them without it: 518 becomes 512.
      const uint16_t to_printer = Be16(p + 2), to_host = Be16(p + 4);
      // A size must leave room for a byte after the header.
      if (to_printer <= kHeader || to_host <= kHeader || i.bSocketInfoCount == 0) return Error(port, 0);
      Locked<SocketInfo> sockets(port, i.hSocketInfoArray);
      if (!sockets) return Error(port, 0);
      // The reply is matched to no psid, so it fills the last entry, which GetSocketInfo appended
      // just before sending.
      SocketInfo& s = sockets.get()[i.bSocketInfoCount - 1];
      s.wHtoPPacketSize = static_cast<uint16_t>(to_printer - kHeader);
      s.wPtoHPacketSize = static_cast<uint16_t>(to_host - kHeader);
      s.bStatusLevel = p[6];
      break;
    }
    default: break;
  }
  return kPacketProcessed;
}

// Answers commands the printer starts itself. These may arrive while the host waits for a reply,
// so apart from kMlcError they leave bLastMlcCommand alone unless an error is sent.
int ProcessPrinterCommand(int port, const uint8_t* p, uint32_t total) {
  PerPortInfo& i = Ppi(port);
  const uint8_t code = p[0];
  auto reply = [&](std::initializer_list<uint8_t> r, int result) {
    return SendCommand(port, r) ? result : kPacketUnrecoverable;
  };
  switch (code) {
    case kMlcCredit:
    case kMlcDebit: {
      // Six header bytes, then code, hsid, psid and two credit bytes.
      if (total != 11) return Error(port, 0);
      if (!i.fMlcInitDone) return Error(port, 4);
      const uint8_t hsid = p[1], psid = p[2];
      const uint16_t credits = Be16(p + 3);
      const uint16_t handle = static_cast<uint16_t>(port << 8 | hsid);
      const bool valid = CheckPortAndHsid(port, handle);
      // An unknown handle is an error for a credit, but a debit is still answered, with result 1
      // and nothing taken.
      if (code == kMlcCredit && !valid) return Error(port, 7);
      Locked<ChannelHead> c = valid ? LockChannel(port, SlotOf(handle)) : Locked<ChannelHead>{};
      const bool match = c && c->bPsid == psid;
      if (code == kMlcDebit) {
        uint16_t taken = 0;
        if (match && c->bType == kStreamChannel) {
          auto* s = reinterpret_cast<StreamChannel*>(c.get());
          // Takes no more than there is: a debit of 10 from 4 credits takes 4, and the reply
          // reports 4.
          taken = static_cast<uint16_t>(std::min<uint32_t>(credits, +s->wHostHtoPCredits));
          s->wHostHtoPCredits -= taken;
        } else if (match) {
          auto* m = reinterpret_cast<MessageChannel*>(c.get());
          taken = static_cast<uint16_t>(std::min<uint32_t>(credits, +m->wCredits));
          m->wCredits = static_cast<uint16_t>(m->wCredits - taken);
        }
        // Unlocked before sending, because a failed send resets the port, which may free the
        // record.
        c.Unlock();
        return reply({0x86, static_cast<uint8_t>(match ? 0 : 1), Hi(taken), Lo(taken)}, kPacketProcessed);
      }
      if (!match) return reply({0x83, 3}, kPacketProcessed);
      if (c->bType == kStreamChannel) {
        if (AddStreamCredits(port, reinterpret_cast<StreamChannel*>(c.get()), credits) == kPacketUnrecoverable)
          return kPacketUnrecoverable;
        c.Unlock();
      } else {
        auto* m = reinterpret_cast<MessageChannel*>(c.get());
        if (m->wCredits + credits > 0xFFFF) return Error(port, 3);
        m->wCredits = static_cast<uint16_t>(m->wCredits + credits);
        c.Unlock();
      }
      // The answer goes out first; only then may a waiting message use the new credits.
      if (!SendCommand(port, {0x83, 0})) return kPacketUnrecoverable;
      SendNextMessage(handle);
      return kPacketProcessed;
    }
    case kMlcCreditRequest:
      // Accepts the request but grants zero credits.
      return reply({0x84, 0, 0, 0}, kPacketProcessed);
    case kMlcError:
      // With this mark SendErrorPacket stays silent, so an error is not answered with another
      // error.
      i.bLastMlcCommand = kErrorSent;
      return kPacketUnrecoverable;
    default:
      // An unknown command gets its own code with the high bit set: 0x0A is answered as 0x8A.
      return reply({static_cast<uint8_t>(code | 0x80), kUnsupportedCommand}, kPacketRefused);
  }
}

}  // namespace

// Reads the whole command payload, then splits on the high bit: codes from 0x80 are replies, lower
// ones are printer commands. `code` is set before the dispatch, so ReceivePacket can recognise a
// refused reply as well.
int ProcessMLCPacket(int port, uint32_t payload, uint8_t interest, uint8_t* code) {
  if (interest && !SlotBlock(port, interest - 0x80)) return Error(port, 13);
  if (payload > kMaxCommandPayload || payload == 0) return Error(port, 0);
  uint8_t p[kMaxCommandPayload];
  uint32_t got = 0;
  if (MultiVCOMMRead(port, p, payload, &got) != 1 || got != payload) return Error(port, 6);
  *code = p[0];
  if (p[0] >= 0x80) return ProcessReply(port, p, payload + kHeader, interest);
  return ProcessPrinterCommand(port, p, payload + kHeader);
}

// The index is not checked here; it must lie between 0 and kPorts - 1, as MLCInit tests.
PerPortInfo& Ppi(int port) { return State().ports[port]; }

PortIo& Io() {
  static PortIo io{VCOMM_ReadComm, VCOMM_WriteComm, VCOMM_GetLastError, VCOMM_EscapeCommFunction};
  return io;
}

// Returns 1 when sent and 0 after a failure, by which time the link has already been reset.
// Without a header the data goes out as it is.
int SendPacket(int port, const uint8_t* data, uint32_t length, const uint8_t* header, bool whole) {
  PerPortInfo& i = Ppi(port);
  std::vector<uint8_t> packet;
  packet.reserve(length + kHeader);
  if (header) packet.insert(packet.end(), header, header + kHeader);
  if (length) packet.insert(packet.end(), data, data + length);
  const uint32_t handle = PortHandle(port);
  // One unit of time per byte, at least 50: 20 bytes get 50, 2000 bytes get 2000.
  const win::Deadline budget(std::max<uint32_t>(length, 50));
  bool last_round = false;
  size_t at = 0;
  while (at < packet.size()) {
    uint32_t written = 0;
    const int ok = handle && Io().write(handle, packet.data() + at, static_cast<uint32_t>(packet.size() - at),
                                             &written);
    const uint32_t error = ok ? 0 : (handle ? PortError(port) : 6);
    // Clipped to what is left, so a count too large cannot push `at` past the end.
    at += std::min<size_t>(written, packet.size() - at);
    if (at >= packet.size()) break;
    // A round the port took only in part, whether it answered done or timed
    // out.
    const bool part_taken = written && (ok || error == kPrinterTimeout);
    // Ends the call as done with the rest unsent; the timeout kept in lLastLinkError marks the
    // case.
    if (whole && part_taken && State().tuning.resent_stream_packet) {
      i.lLastLinkError = static_cast<int32_t>(kPrinterTimeout);
      i.dwIdlePolls = 0;
      return 1;
    }
    // A timeout alone is retried until the budget has passed and one further round has failed to
    // finish the packet. A round that answered done but took too little has error 0 and is
    // recorded as a timeout.
    if ((!ok && error != kPrinterTimeout) || last_round) {
      i.lLastLinkError = static_cast<int32_t>(error ? error : kPrinterTimeout);
      StartAllOverAgain(port, true);
      return 0;
    }
    if (budget.Passed()) last_round = true;
    if (!written) Pause();
  }
  i.dwIdlePolls = 0;
  return 1;
}

// Two payload bytes give the header 0, 0, 0, 8, 0, 0. The command is not recorded here; a caller
// that awaits a reply sets bLastMlcCommand after the send.
int SendCommand(int port, std::initializer_list<uint8_t> payload) {
  const uint32_t n = static_cast<uint32_t>(payload.size() + kHeader);
  const uint8_t header[kHeader] = {0, 0, Hi(n), Lo(n), 0, 0};
  return SendPacket(port, payload.begin(), static_cast<uint32_t>(payload.size()), header);
}

// One read, no waiting. Result 1 with *got at 0 means nothing has arrived; a real port error is
// recorded but does not reset the link here.
int SingleVCOMMRead(int port, uint8_t* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  const uint32_t handle = PortHandle(port);
  if (!handle) {
    Ppi(port).lLastLinkError = 6;
    return kPacketUnrecoverable;
  }
  if (Io().read(handle, buffer, count, got)) return 1;
  *got = 0;
  const uint32_t error = PortError(port);
  if (error == kPrinterTimeout) return 1;
  Ppi(port).lLastLinkError = static_cast<int32_t>(error);
  return kPacketUnrecoverable;
}

int MultiVCOMMRead(int port, uint8_t* buffer, uint32_t count, uint32_t* got) {
  return MultiVCOMMReadThen(port, buffer, count, got, nullptr);
}

// Result 1 does not promise a full buffer: after a stall *got is short, so callers must compare it
// with count.
int MultiVCOMMReadThen(int port, uint8_t* buffer, uint32_t count, uint32_t* got,
                       const std::function<bool()>& first_empty) {
  *got = 0;
  std::optional<win::Deadline> stall;
  bool asked = !first_empty;
  while (*got < count) {
    uint32_t n = 0;
    if (SingleVCOMMRead(port, buffer + *got, count - *got, &n) != 1) return kPacketUnrecoverable;
    if (n) {
      *got += n;
      // Any byte restarts the timer, so it limits the gap between bytes and not the whole read.
      stall.reset();
      continue;
    }
    // The callback runs once at most, and the port is read again before the stall timer starts.
    if (!asked) {
      asked = true;
      if (!first_empty()) return kPacketUnrecoverable;
      continue;
    }
    if (!stall) stall.emplace(State().tuning.inter_packet);
    if (stall->Passed()) break;
    Pause();
  }
  return 1;
}

// Handles at most one packet. The port lock is taken before the read lock, and both are held
// through the dispatch, so handlers run with the port to themselves.
int PollForData(int port, uint8_t interest, PollOut* out) {
  PortLock lock(port);
  if (!lock) return kPacketUnrecoverable;
  ReadLock read(port);
  if (!read.held()) return kPacketUnrecoverable;
  PerPortInfo& i = Ppi(port);
  *out = PollOut{};
  uint8_t header[kHeader];
  uint32_t got = 0;
  int result;
  if (SingleVCOMMRead(port, header, kHeader, &got) != 1) {
    result = kPacketUnrecoverable;
  } else if (got == 0) {
    // Returns here so that the idle count survives; a handled packet sets it back to 0 below.
    ++i.dwIdlePolls;
    return kPacketNoData;
  } else {
    uint32_t more = 0;
    if (got < kHeader && (MultiVCOMMRead(port, header + got, kHeader - got, &more) != 1 || got + more < kHeader)) {
      // With part of a header lost, the next packet's start is unknown, so the input is flushed as
      // well.
      SendErrorPacket(port, 6, true);
      result = kPacketUnrecoverable;
    } else if (Be16(header + 2) < kHeader) {
      result = Error(port, 0);
    } else {
      // Cannot wrap below zero, as shorter totals were turned away above.
      const uint32_t payload = Be16(header + 2) - kHeader;
      out->hsid = header[0];
      out->psid = header[1];
      out->length = payload;
      if (header[0] != 0) {
        out->code = 0xFF;
        // A data packet without payload is accepted without looking up its channel, and its credit
        // byte is not counted.
        result = payload == 0 ? kPacketProcessed : ProcessDataPacket(port, header, payload);
      } else {
        result = ProcessMLCPacket(port, payload, interest, &out->code);
      }
    }
  }
  if (result == kPacketUnrecoverable) {
    // After an exit command a failed read does not trigger another reset.
    if (i.bLastMlcCommand != kMlcExit) StartAllOverAgain(port, true);
  } else {
    i.dwIdlePolls = 0;
  }
  return result;
}

// Returns 0 when the awaited reply accepts, 1 when it refuses and -1 on failure. Other packets met
// on the way are handled and passed over, without extending the deadline.
int ReceivePacket(int port, uint8_t interest, uint8_t reply, bool error_on_timeout, uint32_t timeout_ms) {
  win::Deadline deadline(timeout_ms);
  bool grace = false;
  for (;;) {
    PollOut out;
    const int r = PollForData(port, interest, &out);
    if (r == kPacketUnrecoverable) return -1;
    if (r == kPacketProcessed || r == kPacketRefused) {
      if (out.hsid == 0 && out.code == reply) return r == kPacketProcessed ? 0 : 1;
      grace = false;
      continue;
    }
    if (!deadline.Passed()) {
      Pause();
      continue;
    }
    if (!grace) {
      // One more poll after the deadline, so a reply that came in during the last pause is still
      // found.
      grace = true;
      continue;
    }
    if (error_on_timeout) SendErrorPacket(port, 6, true);
    if (Ppi(port).bLastMlcCommand != kMlcExit) StartAllOverAgain(port, true);
    return -1;
  }
}

int SendErrorPacket(int port, uint8_t code, bool flush) {
  PerPortInfo& i = Ppi(port);
  if (flush && PortHandle(port)) FlushIncomingData(port);
  // One error per exchange: further calls do nothing until bLastMlcCommand changes. The flush
  // above happens even then.
  if (i.bLastMlcCommand == kErrorSent) return 1;
  i.bLastMlcCommand = kErrorSent;
  return SendCommand(port, {kMlcError, code});
}

int FlushIncomingData(int port) {
  // A full 16-byte read suggests more is waiting, and a short one ends the flush. The cap stops it
  // after 16 + 4096 * 16 = 65552 bytes.
  uint8_t discard[16];
  uint32_t got = 0;
  if (SingleVCOMMRead(port, discard, sizeof discard, &got) != 1) return kPacketUnrecoverable;
  // A printer that never stops talking still ends the flush.
  for (int round = 0; got == sizeof discard && round < 4096; ++round)
    if (MultiVCOMMRead(port, discard, sizeof discard, &got) != 1) return kPacketUnrecoverable;
  return 1;
}

// Brings the link up and returns 1, also when it is up already. The device id is read and checked
// before any packet is sent, so a printer that does not list MLC receives none.
int MLCInit(int port) {
  if (port < 0 || port >= kPorts) return -1;
  PortLock lock(port);
  if (!lock) return -6;
  PerPortInfo& i = *lock.ppi();
  if (i.fMlcInitDone) return 1;
  if (const int r = LaunchHiddenExe(); r != 1) return r;
  const uint32_t handle = PortHandle(port);
  if (!handle) {
    i.lLastLinkError = 0;
    return -6;
  }
  uint8_t caps[4] = {};
  if (!Io().escape(handle, 19, nullptr, caps)) {
    i.lLastLinkError = static_cast<int32_t>(PortError(port));
    return -6;
  }
  if ((caps[0] & 0x4) == 0) {
    i.lLastLinkError = -72;
    return -7;
  }
  i.dwIdlePolls = 0;
  // Allocated once and kept for later attempts; 259 is 258 id bytes plus a terminator.
  if (!i.hDeviceIdBlock && !(i.hDeviceIdBlock = AllocMLCCheck(port, 259))) return -7;
  uint8_t id[259] = {};
  uint8_t count[4] = {2, 1, 0, 0};  // 258, little-endian
  if (!Io().escape(handle, 18, count, id)) {
    i.lLastLinkError = static_cast<int32_t>(PortError(port));
    return -6;
  }
  // The call writes the received count back into the same four bytes; the cap keeps id[end] inside
  // the array.
  const uint32_t got = std::min<uint32_t>(count[0] | count[1] << 8 | count[2] << 16 | count[3] << 24, 258);
  if (got < 3) return -6;
  // The id starts with its own length, high byte first, and that length includes these two bytes:
  // 100 leaves text in id[2] to id[99].
  const uint32_t length = Be16(id);
  if (got < length) return -6;
  const uint32_t end = std::min(got, length);
  id[end] = 0;
  // A zero before the text would make it look empty, so the text moves down one byte together with
  // its terminator.
  if (end > 2 && id[2] == 0) std::memmove(id + 2, id + 3, end - 2);
  const size_t text = std::strlen(reinterpret_cast<char*>(id + 2));
  {
    Locked<char> stored(port, i.hDeviceIdBlock);
    if (!stored) return -7;
    std::memcpy(stored.get(), id + 2, text + 1);
  }
  if (!DevIdListsValue(reinterpret_cast<char*>(id + 2), text, "COMMAND SET", "CMD", "MLC")) return -7;
  uint8_t address = 'M';
  if (!Io().escape(handle, 17, &address, nullptr)) {
    i.lLastLinkError = static_cast<int32_t>(PortError(port));
    return -6;
  }
  // Leftover bytes would otherwise be read as the header of the init reply.
  if (FlushIncomingData(port) != 1) return -6;
  if (!SendCommand(port, {kMlcInit, kHostRevision})) return -7;
  i.bLastMlcCommand = kMlcInit;
  if (ReceivePacket(port, 0, 0x80, false, State().tuning.not_busy_timeout) == 0 && i.fMlcInitDone) {
    // Entries from an earlier session are dropped, so each socket is configured again on the new
    // link.
    FreeMLCCheck(port, i.hSocketInfoArray);
    i.hSocketInfoArray = 0;
    i.bSocketInfoCount = 0;
    return 1;
  }
  return -7;
}

// Returns the socket's index in the table, configuring it with the printer on first use; negative
// on failure.
int GetSocketInfo(int port, uint8_t psid, uint8_t status_level) {
  PerPortInfo& i = Ppi(port);
  if (i.bSocketInfoCount) {
    Locked<SocketInfo> sockets(port, i.hSocketInfoArray);
    for (int index = 0; sockets && index < i.bSocketInfoCount; ++index)
      if (sockets.get()[index].bPsid == psid) return index;
  }
  const uint32_t size = (i.bSocketInfoCount + 1u) * sizeof(SocketInfo);
  const uint32_t grown =
      i.hSocketInfoArray ? ReAllocMLCCheck(port, i.hSocketInfoArray, size) : AllocMLCCheck(port, size);
  if (!grown) return -8;
  i.hSocketInfoArray = grown;
  const int index = i.bSocketInfoCount;
  {
    Locked<SocketInfo> sockets(port, grown);
    if (!sockets) return -8;
    sockets.get()[index] = SocketInfo{psid, i.bHostRevision, i.bPeripheralRevision, 0, 0, 0};
  }
  // Counted before the command goes out, because ProcessReply writes the agreed sizes into the
  // last counted entry.
  ++i.bSocketInfoCount;
  const Tuning& t = State().tuning;
  const uint32_t to_peri = t.to_peri_size + kHeader, to_host = t.to_host_size + kHeader;
  const bool sent =
      SendCommand(port, {kMlcConfigSocket, psid, Hi(to_peri), Lo(to_peri), Hi(to_host), Lo(to_host), status_level});
  if (sent) i.bLastMlcCommand = kMlcConfigSocket;
  if (!sent || ReceivePacket(port, 0, 0x87, true, t.not_busy_timeout) != 0) {
    // A reset on the way has already emptied the array.
    if (i.bSocketInfoCount == index + 1) --i.bSocketInfoCount;
    return -5;
  }
  return index;
}

// Returns 1 only when the printer accepts; a refusal, a timeout and a failed send all give 0. The
// granted amount is not recorded here, so the caller must count it.
int MLCIssueCredit(int port, uint8_t hsid, uint8_t psid, uint16_t credits) {
  if (!SendCommand(port, {kMlcCredit, hsid, psid, Hi(credits), Lo(credits)})) return 0;
  Ppi(port).bLastMlcCommand = kMlcCredit;
  return ReceivePacket(port, hsid, 0x83, true, State().tuning.busy_timeout) == 0;
}

int MLCCreditRequest(int port, uint8_t hsid, uint8_t psid, uint16_t credits) {
  // Sends nothing while another command awaits its reply, since only one can be recorded. On
  // success ProcessReply has already added the credits, which may be zero.
  if (Ppi(port).bLastMlcCommand != kNoCommand) return 0;
  if (!SendCommand(port, {kMlcCreditRequest, hsid, psid, Hi(credits), Lo(credits)})) return 0;
  Ppi(port).bLastMlcCommand = kMlcCreditRequest;
  return ReceivePacket(port, hsid, 0x84, true, State().tuning.busy_timeout) == 0;
}

}  // namespace chanlink
