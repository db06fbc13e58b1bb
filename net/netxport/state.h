#pragma once
// NETXPORT's module state.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "net/dde_client.h"
#include "net/dde_service_name.h"
#include "platform/ui/types.h"

namespace netxport {

struct ReceiveEntry {
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint8_t connex = 0;  // 0 = free
};

struct State {
  ui::HWND window = nullptr;  // notification window
  const void* owner = nullptr;
  uint8_t session = 0;
  std::string service;  // the agent's service, narrow (at most 95 characters)
  ui::HWND agent_window = nullptr;
  uint32_t agent_pid = 0;  // replies are taken from this process only
  std::unique_ptr<DdeServiceName> dde_service;
  std::unique_ptr<DdeClient> dde_client;
  ReceiveEntry receives[10];
  intptr_t callbacks[10] = {};
  // Data tokens of the notifications being handled.
  std::map<uint32_t, const uint8_t*> tokens;
  uint32_t next_token = 1;
};

State& S();

}  // namespace netxport
