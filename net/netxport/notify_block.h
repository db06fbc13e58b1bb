#pragma once
// The records NETXPORT hands to the status monitor: CBData, what a reply
// handler fills, and the 60-byte notification block (global memory) sent
// as the lParam of message 1064.
//   0 17 name1   17 17 name2   34 1 session   35 1 connex
//  36 4 data token   40 4 value   44 4 receiver buffer (a handle)
//  48 4 buffer-locked flag   52 4 operation index   56 4 kind
#include <cstddef>
#include <cstdint>

#include "net/ncb_op.h"

inline constexpr size_t kNotifyBlockBytes = 60;
inline constexpr uint32_t kNetNotifyMessage = 0x0400 + 40;  // WM_USER + 40

// Operation kinds of the block.
enum NetNotifyKind : uint32_t {
  kNotifyNewSession = 0,
  kNotifyCall = 1,
  kNotifyListen = 2,
  kNotifySend = 3,
  kNotifyReceive = 4,
  kNotifyCloseConnex = 5,
  kNotifyCloseSession = 6,
};

struct CBData {
  CBData() { name1.Set(""), name2.Set(""); }
  NcbName name1;
  NcbName name2;
  uint8_t session = 0;
  uint8_t connex = 0;
  const uint8_t* data = nullptr;  // valid while the notification is handled
  uint32_t value = 0;
  void SetName1(const char* text) { name1.Set(text); }
  void SetName2(const char* text) { name2.Set(text); }
};

struct NetNotifyBlock {
  char name1[17] = {};
  char name2[17] = {};
  uint8_t session = 0;
  uint8_t connex = 0;
  uint32_t data = 0;  // a token that NetDataAddress turns into the address
  uint32_t value = 0;
  uint32_t receiver_buffer = 0;
  uint32_t buffer_locked = 0;
  uint32_t operation = 0;
  uint32_t kind = 0;
};

#define NETXPORT_API __attribute__((visibility("default")))
NETXPORT_API void EncodeNotifyBlock(const NetNotifyBlock& b, uint8_t* out);
NETXPORT_API NetNotifyBlock DecodeNotifyBlock(const uint8_t* in);
