// The direct read of slot 0's channel (RetrieveData): one packet from the
// port straight into the caller's buffer, past the channel's ring.
#include <algorithm>

#include "io/chanlink/engine.h"
#include "io/chanlink/state.h"

namespace chanlink {

namespace {

constexpr uint32_t kHeader = 6;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

int Fault(int port, uint8_t code) {
  SendErrorPacket(port, code, false);
  return kPacketUnrecoverable;
}

struct Slot0 {
  bool stream = false;
  uint8_t hsid = 0, psid = 0;
  uint32_t granted = 0;  // a stream's wGrantedCredits
};

// Changes slot 0's stream record while it is still the channel that was
// read; a reset on the way may have freed it.
template <class F>
void WithStream(int port, const Slot0& s, F change) {
  Locked<ChannelHead> c = LockChannel(port, 0);
  if (c && c->bType == kStreamChannel && c->bHsid == s.hsid) change(*reinterpret_cast<StreamChannel*>(c.get()));
}

// A credit granted while reading waits for the printer's reply like any
// other command. False when the exchange failed and took the link down
// (its reset is done); a credit the printer refused is not counted.
bool Grant(int port, const Slot0& s, uint16_t credits, bool add) {
  if (MLCIssueCredit(port, s.hsid, s.psid, credits) == 1) {
    WithStream(port, s, [&](StreamChannel& c) {
      c.wGrantedCredits = add ? std::min<uint32_t>(c.wGrantedCredits + credits, 0xFFFF) : credits;
    });
    return true;
  }
  return Ppi(port).fMlcInitDone != 0;
}

// Reads payload bytes as MultiVCOMMRead does, except that the first read of
// the packet that brings nothing grants the printer one credit before the
// stall timer starts: a printer that waits for credit inside a packet
// answers it (a packet of its own) and goes on. Result 1 with a count that
// may be short, 3 after a port failure or a failed credit exchange.
int RetrieveRead(int port, const Slot0& s, bool* credited, uint8_t* buffer, uint32_t count, uint32_t* got) {
  if (!s.stream || *credited) return MultiVCOMMRead(port, buffer, count, got);
  return MultiVCOMMReadThen(port, buffer, count, got, [&] {
    *credited = true;
    return Grant(port, s, 1, true);
  });
}

// Slot 0's payload: up to `wanted` bytes into the buffer, the rest read and
// dropped so that the next read starts at a header.
int ReadPayload(int port, const Slot0& s, const uint8_t* header, uint32_t payload, uint8_t* buffer,
                uint32_t wanted, uint32_t* length) {
  bool credited = false;
  const uint32_t n = std::min(payload, wanted);
  uint32_t got = 0;
  if (RetrieveRead(port, s, &credited, buffer, n, &got) != 1) return kPacketUnrecoverable;
  if (got != n) return Fault(port, 6);
  uint8_t discard[256];
  for (uint32_t left = payload - n; left > 0;) {
    const uint32_t step = std::min<uint32_t>(left, sizeof discard);
    uint32_t r = 0;
    if (RetrieveRead(port, s, &credited, discard, step, &r) != 1) return kPacketUnrecoverable;
    if (r != step) return Fault(port, 6);
    left -= step;
  }
  *length = n;
  int result = kPacketProcessed;
  WithStream(port, s, [&](StreamChannel& c) {
    // The packet's own credit byte counts as on every data packet.
    if (AddStreamCredits(port, &c, header[4]) == kPacketUnrecoverable) result = kPacketUnrecoverable;
    if (c.wGrantedCredits) --c.wGrantedCredits;
  });
  return result;
}

// One packet: a header, then slot 0's payload or the packet's dispatch.
int ReadPacket(int port, const Slot0& s, uint8_t* header, uint32_t* got, uint8_t* buffer, uint32_t wanted,
               uint32_t* length) {
  if (SingleVCOMMRead(port, header, kHeader, got) != 1) return kPacketUnrecoverable;
  if (*got == 0 && s.stream && s.granted == 0) {
    // The printer holds no credit for this channel: grant it plenty.
    if (!Grant(port, s, 0xFFFF, false)) return kPacketUnrecoverable;
    if (SingleVCOMMRead(port, header, kHeader, got) != 1) return kPacketUnrecoverable;
  }
  if (*got == 0) return kPacketNoData;
  uint32_t more = 0;
  if (*got < kHeader &&
      (MultiVCOMMRead(port, header + *got, kHeader - *got, &more) != 1 || *got + more < kHeader)) {
    SendErrorPacket(port, 6, true);
    return kPacketUnrecoverable;
  }
  const uint32_t total = Be16(header + 2);
  if (total < kHeader) return Fault(port, 0);
  if (header[0] == 0) {
    uint8_t code = 0;
    return ProcessMLCPacket(port, total - kHeader, 0, &code);
  }
  if (total == kHeader) return kPacketProcessed;  // a header alone carries nothing, credit included
  // Another channel's data is that channel's, as the poll takes it.
  if (header[0] != s.hsid || header[1] != s.psid) return ProcessDataPacket(port, header, total - kHeader);
  return ReadPayload(port, s, header, total - kHeader, buffer, wanted, length);
}

}  // namespace

int RetrieveDirect(int port, uint8_t* buffer, uint32_t wanted, uint32_t* length) {
  ReadLock read(port);
  if (!read.held()) return kPacketUnrecoverable;
  PerPortInfo& i = Ppi(port);
  Slot0 s;
  {
    Locked<ChannelHead> c = LockChannel(port, 0);
    if (!c) return -10;
    s.hsid = c->bHsid, s.psid = c->bPsid;
    s.stream = c->bType == kStreamChannel;
    if (s.stream) s.granted = reinterpret_cast<StreamChannel*>(c.get())->wGrantedCredits;
  }
  uint8_t header[kHeader];
  uint32_t got = 0;
  const int result = ReadPacket(port, s, header, &got, buffer, wanted, length);
  if (result == kPacketNoData)
    ++i.dwIdlePolls;
  else if (result != kPacketUnrecoverable)
    i.dwIdlePolls = 0;
  else if (i.fMlcInitDone)  // a failed exchange on the way has reset it already
    StartAllOverAgain(port, true);
  return result;
}

}  // namespace chanlink
