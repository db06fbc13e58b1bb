// The exports around the channels: reads and writes, sockets, device IDs,
// pings, errors, poll statistics, port handles and the direct read.
#include <algorithm>
#include <cstring>

#include "io/chanlink/chanlink_exports.h"
#include "io/chanlink/channels.h"
#include "io/chanlink/engine.h"
#include "io/chanlink/state.h"
#include "io/chanlink/transfer.h"
#include "io/portlink/vcomm_exports.h"

namespace {

using namespace chanlink;

template <class F>
int32_t Guarded(int32_t failure, F f) {
  try {
    return f();
  } catch (...) {
    return failure;
  }
}

// The lock is held for this check alone. A caller that goes on to use the channel must take the
// port lock again and be ready to find the slot empty, as MLCPingMlc does.
bool ValidHandle(uint16_t handle) {
  const int port = PortOf(handle);
  if (port >= kPorts || !Attached()) return false;
  PortLock lock(port);
  return lock && CheckPortAndHsid(port, handle);
}

// The device ID through escape 18 into `id`; its length, -6 on failure.
int32_t ReadDeviceId(int port, uint32_t handle, uint8_t* id, uint32_t max) {
  // The first two bytes carry the buffer size in, low byte first, and the number of bytes read
  // out: a max of 259 (0x0103) goes in as 03 01.
  uint8_t count[4] = {static_cast<uint8_t>(max), static_cast<uint8_t>(max >> 8), 0, 0};
  if (!Io().escape(handle, 18, count, id)) {
    Ppi(port).lLastLinkError = static_cast<int32_t>(Io().last_error(handle));
    return -6;
  }
  const uint32_t got = std::min<uint32_t>(count[0] | count[1] << 8, max);
  if (got < 3) return -6;
  // The ID starts with its own length, high byte first, unlike the count above. 01 2C means 300
  // bytes, and with at most 259 read such an ID fails as cut short.
  const uint32_t length = static_cast<uint32_t>(id[0] << 8 | id[1]);
  if (got < length) return -6;
  // The terminator can land on id[max], so the caller's array needs max + 1 bytes: 260 for the 259
  // asked by MLCCompareDevID.
  id[std::min(got, length)] = 0;
  return static_cast<int32_t>(std::min(got, length));
}

}  // namespace

extern "C" {

int32_t MLCRead(uint16_t handle, void* buffer, uint32_t length, uint16_t flags, uint32_t timeout_ms) {
  if (length > 0xFFFF) return -9;
  return MLCRead64(handle, buffer, length, flags, timeout_ms);
}

int32_t MLCRead64(uint16_t handle, void* buffer, uint32_t length, uint16_t flags, uint32_t timeout_ms) {
  return Guarded(-6, [&] {
    return ReadChannel(handle, static_cast<uint8_t*>(buffer), length, flags != 0, timeout_ms);
  });
}

int32_t MLCWrite(uint16_t handle, const void* buffer, uint32_t length, uint16_t block, uint32_t timeout_ms) {
  if (length > 0xFFFF) return -9;
  return Guarded(-17, [&] {
    return WriteChannel(handle, static_cast<const uint8_t*>(buffer), length, block != 0, timeout_ms);
  });
}

int32_t MLCEscapeCommFunction(uint16_t handle, uint32_t function, void* input, uint32_t, void* output, uint32_t,
                              uint32_t) {
  const int port = PortOf(handle);
  if (port >= kPorts || !Attached()) return 0;
  PortLock lock(port);
  if (!lock) return 0;
  // The answer is cut to its low 16 bits and sign-extended, so 0xFFFF comes back as -1.
  return static_cast<int16_t>(Io().escape(PortHandle(port), function, input, output));
}

int32_t MLCGetSocketInfo(uint32_t port, uint32_t psid, void* output, uint32_t length) {
  if (port >= kPorts) return -1;
  if (!Attached()) return -7;
  const int32_t r = Guarded(-8, [&]() -> int32_t {
    PortLock lock(static_cast<int>(port));
    if (!lock) return -6;
    if (!lock.ppi()->fMlcInitDone && MLCInit(static_cast<int>(port)) != 1) return -7;
    const int index = GetSocketInfo(static_cast<int>(port), static_cast<uint8_t>(psid), 255);
    if (index < 0) return index;
    SocketInfo s{};
    if (!ReadSocketInfo(static_cast<int>(port), index, &s)) return -5;
    // Each field is copied only when it fits whole.
    static constexpr size_t kEnds[] = {1, 2, 3, 5, 7, 8};
    size_t n = 0;
    // kEnds holds the offset just past each field. A length of 4 gives n = 3, since the next field
    // ends at 5 and would be split; a length of 8 or more gives all 8 bytes.
    for (size_t end : kEnds)
      if (end <= length) n = end;
    if (output) std::memcpy(output, &s, n);
    return 1;
  });
  // Runs after the lambda, when its port lock is released. A failed query with no channel open
  // leaves the port-owner program without work, so it is stopped.
  if (r != 1 && AllChannelsClosed()) chanlink::KillHiddenExe();
  return r;
}

int32_t MLCGetDeviceId(uint32_t port, char* buffer, uint32_t length) {
  if (buffer && length) buffer[0] = 0;
  if (port >= kPorts) return -1;
  if (!buffer || !Attached()) return -2;
  return Guarded(-6, [&]() -> int32_t {
    const int p = static_cast<int>(port);
    PortLock lock(p);
    if (!lock) return -6;
    PerPortInfo& i = *lock.ppi();
    // A stored text is used only while the port is open; otherwise the ID is read afresh into the
    // same block.
    if (PortHandle(p) && i.hDeviceIdBlock) {
      Locked<char> text(p, i.hDeviceIdBlock);
      if (!text) return -6;
      const size_t n = strnlen(text.get(), 258);
      if (n >= length) return -14;
      std::memcpy(buffer, text.get(), n);
      buffer[n] = 0;
      return 1;
    }
    // 259 bytes hold the 258 that the read below asks for and a closing zero.
    if (!i.hDeviceIdBlock && !(i.hDeviceIdBlock = AllocMLCCheck(p, 259))) return -19;
    Locked<uint8_t> block(p, i.hDeviceIdBlock);
    if (!block) return -19;
    std::memset(block.get(), 0, 259);
    uint32_t got = 0;
    if (!VCOMM_GetDeviceIdA(PortName(p), block.get(), 258, &got)) return -6;
    got = std::min<uint32_t>(got, 258);
    if (got < 3) {
      std::memset(block.get(), 0, 259);
      return -21;
    }
    // The count includes the two length bytes in front: got = 100 leaves 98 characters, which move
    // to offset 0, and the other 161 bytes are zeroed.
    const uint32_t text = got - 2;
    // The block keeps the text alone, as a link stores it, so that a later
    // call that finds it gives the same text without the length bytes.
    std::memmove(block.get(), block.get() + 2, text);
    std::memset(block.get() + text, 0, 259 - text);
    if (text < length) {
      std::memcpy(buffer, block.get(), text);
      buffer[text] = 0;
      return static_cast<int32_t>(text);
    }
    // Too long: the caller gets its first length - 2 characters.
    const uint32_t cut = length > 2 ? length - 2 : 0;
    // With 98 characters and a length of 50, 48 are copied and the zero goes to index 48. The
    // block still keeps the whole text.
    std::memcpy(buffer, block.get(), cut);
    if (length) buffer[cut] = 0;
    return -14;
  });
}

int32_t MLCCompareDevID(uint32_t port, const char* key1, const char* key2, const char* value) {
  if (port >= kPorts || !key1 || !key2 || !value || !Attached()) return -6;
  return Guarded(-6, [&]() -> int32_t {
    const int p = static_cast<int>(port);
    PortLock lock(p);
    if (!lock) return -6;
    uint32_t handle = PortHandle(p);
    const bool own = !handle;
    if (own && !(handle = VCOMM_OpenCommA(PortName(p), 1))) return -6;
    uint8_t id[260] = {};
    const int32_t n = ReadDeviceId(p, handle, id, 259);
    // Closed before n is looked at, so that a failed read does not leave the port open. A handle
    // that was already there is in use elsewhere and stays open.
    if (own) VCOMM_CloseComm(handle);
    if (n < 0) return n;
    const char* text = reinterpret_cast<const char*>(id + 2);
    return DevIdListsValue(text, static_cast<size_t>(n) - 2, key1, key2, value) ? 0 : -20;
  });
}

int32_t MLCPingVcomm(uint16_t handle) {
  if (!ValidHandle(handle)) return -10;
  PortLock lock(PortOf(handle));
  Ping(PortOf(handle));
  return 1;
}

int32_t MLCPingMlc(uint16_t handle) {
  if (!ValidHandle(handle)) return -10;
  const int port = PortOf(handle);
  PortLock lock(port);
  // With a command still recorded in bLastMlcCommand nothing is sent and the answer is 0.
  if (!lock || lock.ppi()->bLastMlcCommand != kNoCommand) return 0;
  Locked<ChannelHead> c = LockChannel(port, SlotOf(handle));
  if (!c) return 0;
  const uint8_t hsid = c->bHsid, psid = c->bPsid;
  // The record is released before the send, which is why the two socket ids are copied first. A
  // credit of 0 grants nothing and serves as a ping.
  c.Unlock();
  MLCIssueCredit(port, hsid, psid, 0);
  return 1;
}

int32_t MLCGetLastLinkError(uint32_t port, uint16_t handle) {
  if (handle) {
    if (!ValidHandle(handle)) return -10;
    port = PortOf(handle);
  }
  if (port >= kPorts || !Attached()) return 0;
  return Ppi(static_cast<int>(port)).lLastLinkError;
}

int32_t MLCResetPollStats(uint32_t port) {
  if (port >= kPorts || !Attached()) return -1;
  PortLock lock(static_cast<int>(port));
  if (!lock) return -6;
  for (PollCounters& c : lock.ppi()->PollStats) c = {};
  return 1;
}

int32_t MLCRetrievePollStats(uint32_t port, uint32_t* type0, uint32_t* type1, uint32_t* type2) {
  if (port >= kPorts || !Attached()) return -1;
  if (!type0 || !type1 || !type2) return -2;
  PortLock lock(static_cast<int>(port));
  if (!lock) return -6;
  uint32_t* out[3] = {type0, type1, type2};
  for (int t = 0; t < 3; ++t) {
    out[t][0] = lock.ppi()->PollStats[t].processed;
    out[t][1] = lock.ppi()->PollStats[t].idle;
  }
  return 1;
}

// Opens the port if needed and adds a use on every successful call, so each one has to be paired
// with MLCReleasePortHandle.
uint32_t MLCGetPortHandle(uint32_t port) {
  if (port >= kPorts || !Attached()) return 0;
  uint32_t h = PortHandle(static_cast<int>(port));
  if (!h && !(h = VCOMM_OpenCommA(PortName(static_cast<int>(port)), 1))) return 0;
  AddPortUse(static_cast<int>(port), h);
  return PortHandle(static_cast<int>(port));
}

int32_t MLCReleasePortHandle(uint32_t handle) {
  // A handle of 0 must not enter the search, since it would match the first port that is not open.
  for (int port = 0; handle && port < kPorts; ++port) {
    if (PortHandle(port) == handle) {
      DropPortUse(port);
      return 1;
    }
  }
  return 0;
}

uint32_t GetHportVal(uint32_t port) { return port < kPorts ? PortHandle(static_cast<int>(port)) : 0; }

void MLCRedirect(uint32_t, uint32_t) {}

int32_t RetrieveData(uint32_t port, void* buffer, uint32_t* length) {
  if (port >= kPorts || !length || !Attached()) return kPacketUnrecoverable;
  if (!buffer && *length) return -2;
  return Guarded(kPacketUnrecoverable, [&]() -> int32_t {
    const int p = static_cast<int>(port);
    PortLock lock(p);
    if (!lock) return kPacketUnrecoverable;
    // *length is the wanted size on entry and the bytes read on return. It is saved, then cleared,
    // so that an early failure reports 0 bytes.
    const uint32_t wanted = *length;
    *length = 0;
    // Slot 0 must hold a channel.
    if (!SlotBlock(p, 0)) return -10;
    return RetrieveDirect(p, static_cast<uint8_t*>(buffer), wanted, length);
  });
}

int32_t WEP(uint32_t) { return 1; }

ui::LRESULT CallBackWndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  return chanlink::CallBackWndProc(hwnd, msg, wparam, lparam);
}

}  // extern "C"
