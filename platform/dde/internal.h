#pragma once
// The DDE stand-in's process state: instances, string and data handles,
// and the client conversations that are open.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/ui/types.h"

namespace dde::detail {

struct ServerConv;

// Work the listener hands to the instance's thread.
struct Pending {
  std::function<void()> work;
};

struct Instance {
  DWORD id = 0;
  PFNCALLBACK callback = nullptr;
  DWORD flags = 0;
  std::atomic<UINT> last_error{DMLERR_NO_ERROR};

  // Server side, made at the first service registered.
  std::mutex m;
  ui::HWND window = nullptr;  // on the registering thread; runs the callback
  std::string socket;         // file name within the DDE folder
  int listen_fd = -1, wake[2] = {-1, -1};
  std::thread listener;
  std::atomic<bool> stopping{false};
  std::atomic<bool> listener_done{false};
  bool orphaned = false;  // (under m) StopServer gave the listener up; it closes its own descriptors
  std::vector<std::u16string> services;
  uint32_t next_pending = 1;
  std::map<uint32_t, std::shared_ptr<Pending>> pending;
};

std::shared_ptr<Instance> FindInstance(DWORD id);
void SetError(DWORD id, UINT error);

// String handles: interned without regard to case, counted.
HSZ Intern(const std::u16string& text);
std::optional<std::u16string> TextOf(HSZ hsz);
void Release(HSZ hsz);

// Data handles the stand-in made; anything else is refused.
HDDEDATA MakeData(std::vector<uint8_t> bytes, HSZ item, UINT fmt);
bool TakeData(HDDEDATA data, std::vector<uint8_t>* bytes);  // copies the bytes, frees the handle
bool IsData(HDDEDATA data);

// Answers what other threads and processes sent to this thread.
void PumpSent();

// Server side (server.cpp).
bool RegisterService(const std::shared_ptr<Instance>& inst, const std::u16string& service);
void UnregisterService(const std::shared_ptr<Instance>& inst, const std::u16string* service);
void StopServer(const std::shared_ptr<Instance>& inst);
// The partner of the conversation whose callback runs on this thread; 0
// for any other conversation.
DWORD PartnerProcessId(HCONV conv);

// Client side (client.cpp): conversations still open when their instance ends.
void CloseConversationsOf(DWORD inst);

}  // namespace dde::detail
