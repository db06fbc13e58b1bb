#pragma once
// Channels as clients see them: opening (with the slot array and the
// record), the poll of all ports, and the per-process callback table.
#include <cstdint>

#include "io/chanlink/records.h"

namespace chanlink {

// The client-facing fields of a channel record, whichever its type.
struct ChannelSnapshot {
  uint8_t type = 0;
  uint32_t transfer = 0, notify = 0, callback_window = 0, user = 0, callback = 0;
  uint16_t message = 0;
  bool app_opened = false;
};
bool Snapshot(int port, int slot, ChannelSnapshot* out);

// The poll of all ports; 1 when no polled port was idle, else 0.
int LocalPoll(bool auto_ping, uint32_t poll_type);

// Callback ids: registered functions of this process. An id carries the
// low 16 bits of the registering process's id, so that no other process
// resolves it.
using MlcCallback = void (*)(uint32_t port, uint32_t event, uint32_t user_value, uint32_t length);
uint32_t RegisterCallback(MlcCallback fn);
bool UnregisterCallback(uint32_t id);
MlcCallback FindCallback(uint32_t id);

int OpenChannel(uint32_t port, uint32_t psid, uint32_t type, uint32_t* buffer_size, uint16_t* handle,
                uint32_t notify_wnd, uint16_t notify_msg, uint32_t user_value, uint32_t callback,
                uint8_t* status_level);
int CloseClientChannel(uint16_t handle);

}  // namespace chanlink
