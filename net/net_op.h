#pragma once
// The 18-byte header of every request and reply between the network
// client library and the network agent, little-endian:
//   0 4 code, 4 1 session, 5 1 connex, 6 4 value, 10 4 agent pointer,
//   14 4 agent length.
// A message is the header followed by its payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/le_bytes.h"

inline constexpr size_t kNetOpBytes = 18;

enum NetOpCode : uint32_t {
  kNewSession = 1000,
  kCall = 1001,
  kListen = 1002,
  kSendDatagram = 1003,
  kReceiveDatagram = 1004,
  kCloseConnex = 1005,
  kCloseSession = 1006,
  kSetOptions = 1007,
  kListenStep = 1008,
  kCallStep = 1009,
  kSetRemote = 1010,
  kFlushConnex = 1011,
  kReplyOk = 1000,    // reply 2000 + n = request 1000 + n + kReplyOk
  kReplyFail = 2000,  // reply 3000 + n
};

struct NetOp {
  uint32_t code = 0;
  uint8_t session = 0;
  uint8_t connex = 0;
  uint32_t value = 0;
  uint32_t agent_pointer = 0;  // used inside the agent only; clients send 0
  uint32_t agent_length = 0;
};

// Appends the header's 18 bytes.
inline void AppendNetOp(std::vector<uint8_t>& out, const NetOp& op) {
  le::Append32(out, op.code);
  out.push_back(op.session);
  out.push_back(op.connex);
  le::Append32(out, op.value);
  le::Append32(out, op.agent_pointer);
  le::Append32(out, op.agent_length);
}

// The whole message: the header, then the payload.
inline std::vector<uint8_t> NetMessage(const NetOp& op, const uint8_t* payload, size_t length) {
  std::vector<uint8_t> out;
  out.reserve(kNetOpBytes + length);
  AppendNetOp(out, op);
  if (payload) out.insert(out.end(), payload, payload + length);
  return out;
}

// Reads the first 18 bytes of a message the caller has checked is long
// enough.
inline NetOp DecodeNetOp(const uint8_t* in) {
  NetOp op;
  op.code = le::Load32(in);
  op.session = in[4];
  op.connex = in[5];
  op.value = le::Load32(in + 6);
  op.agent_pointer = le::Load32(in + 10);
  op.agent_length = le::Load32(in + 14);
  return op;
}
