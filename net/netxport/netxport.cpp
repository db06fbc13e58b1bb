// The session with the agent and the request functions.
#include "net/netxport/netxport.h"

#include <cstring>
#include <string>
#include <vector>

#include "comsvc/cs_module.h"
#include "net/net_strings.h"
#include "net/netxport/state.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace netxport {

namespace {

// Counted in UTF-16 units before the name is converted, so the UTF-8 form can be longer.
constexpr size_t kServiceChars = 95;

// The service name is also the window class of the agent. The close is posted, so the caller does
// not wait for the agent to end.
void CloseAgentWindow(const std::u16string& service) {
  if (service.empty()) return;
  if (ui::HWND w = ui::FindWindowW(service.c_str(), nullptr)) ui::PostMessageW(w, ui::WM_CLOSE, 0, 0);
}

// Loading the library makes the DDE objects; unloading closes the agent.
struct Module {
  Module() { NetCreate(); }
  ~Module() {
    CloseAgentWindow(win::Widen(S().service.c_str()));
    S().dde_client.reset();
    S().dde_service.reset();
  }
};
// S() is first used inside this object's constructor at the latest, so the state is destroyed
// after it and the destructor can still reach it.
Module g_module;

dde::HDDEDATA ClientCallback(dde::UINT type, dde::UINT, dde::HCONV conv, dde::HSZ, dde::HSZ, dde::HDDEDATA data,
                             dde::ULONG_PTR, dde::ULONG_PTR) {
  // Each connection is accepted; the sender is checked when data arrives.
  if (type == dde::XTYP_CONNECT) return reinterpret_cast<dde::HDDEDATA>(1);
  if (type != dde::XTYP_EXECUTE && type != dde::XTYP_POKE) return nullptr;
  // Replies come from the agent's process only.
  if (S().agent_pid == 0 || dde::DdeQueryPartnerProcessId(conv) != S().agent_pid) return nullptr;
  dde::DWORD size = 0;
  dde::BYTE* bytes = dde::DdeAccessData(data, &size);
  if (!bytes) return nullptr;
  // The payload pointers handed on lead into this DDE data, so the access ends after VectorExecute
  // has returned. The window has handled the notification by then, and the acknowledgement goes
  // out after that.
  if (size >= kNetOpBytes) VectorExecute(bytes, size);
  dde::DdeUnaccessData(data);
  return reinterpret_cast<dde::HDDEDATA>(dde::DDE_FACK);
}

NetOp Header(uint8_t connex = 0, uint32_t value = 0) {
  NetOp h;
  h.session = S().session;
  h.connex = connex;
  h.value = value;
  return h;
}

// Answers whether the message was delivered; the outcome of the request comes later as a reply. An
// empty payload is sent as the bare header.
int Request(uint32_t code, uint8_t connex = 0, uint32_t value = 0, const std::string& payload = {}) {
  NetOp h = Header(connex, value);
  return SM(code, h, payload.empty() ? nullptr : reinterpret_cast<const uint8_t*>(payload.data()),
            static_cast<uint32_t>(payload.size()));
}

std::string WithNul(const char* text) { return std::string(text ? text : "") + '\0'; }

}  // namespace

State& S() {
  static State s;
  return s;
}

}  // namespace netxport

using namespace netxport;

// Receives still noted are forgotten, not freed, since their buffers belong to the callers.
void NetCreate() {
  // Objects of an earlier NetCreate go first.
  S().dde_client.reset();
  S().dde_service.reset();
  S().dde_service = std::make_unique<DdeServiceName>();
  S().dde_client = std::make_unique<DdeClient>(nullptr);
  for (ReceiveEntry& e : S().receives) e = ReceiveEntry{};
}

void NetDestroy(const char16_t* service) {
  CloseAgentWindow(service ? service : u"");
  S().dde_client.reset();
  S().dde_service.reset();
  S().service.clear();  // nothing is left for the library's unload to close
}

// Finds or starts the agent, then prepares the way back for its replies before sending the first
// request. A result of 1 means the request was delivered; the session number is set when reply
// 2000 arrives.
int NetInitSession(const char16_t* service, const char16_t* client, const void* owner_tag) {
  std::u16string name = service && service[0] ? std::u16string(service) : u"CVBVC12";
  name = name.substr(0, kServiceChars);
  for (intptr_t& cb : S().callbacks) cb = 0;
  std::string narrow = win::ToUtf8(name);
  ui::HWND agent = ui::FindWindowW(name.c_str(), nullptr);
  if (!agent) {
    CSCreateProcess({u"LANAGENT.EXE", name}, 6, 0);
    DdeClient probe(owner_tag);
    // Stops at the first answered probe. Eleven probes have ten pauses of 2000 ms between them, so
    // a silent agent costs at least 20 seconds. The window lookup behind the loop decides, not the
    // probes.
    for (int k = 0; k < kProbes && !probe.Probe(narrow.c_str(), "PING"); ++k)
      if (k + 1 < kProbes) win::Sleep(kProbePauseMs);
    agent = ui::FindWindowW(name.c_str(), nullptr);
    if (!agent) return 0;
  }
  S().agent_window = agent;
  ui::DWORD pid = 0;
  ui::GetWindowThreadProcessId(agent, &pid);
  // Must be set before the request goes out, because ClientCallback drops data from a process
  // other than this one.
  S().agent_pid = pid;
  S().owner = owner_tag;
  std::string client_name = win::ToUtf8(client ? client : u"");
  // The client's own service has to exist before the agent can connect to it with the reply.
  if (!S().dde_service || !S().dde_service->Register(client_name.c_str(), ClientCallback, owner_tag)) return 0;
  // SM addresses its messages to this name, so it is stored ahead of the request.
  S().service = narrow;
  return Request(kNewSession, 0, 0, WithNul(client_name.c_str()));
}

int NetCloseSession() {
  int r = Request(kCloseSession);
  // The process id and service name stay, so the agent's reply to the close is still accepted.
  S().agent_window = nullptr;
  return r;
}

int NetNewConnexCall(const char* local, const char* remote) {
  return Request(kCall, 0, 0, JoinStrings(local ? local : "", remote ? remote : ""));
}

int NetNewConnexListen(const char* local) {
  // For a NetBIOS LISTEN, an asterisk as the call name accepts a caller of any name.
  return Request(kListen, 0, 0, JoinStrings(local ? local : "", "*               "));
}

ui::HWND NetRegVGL(ui::HWND window) { return S().window = window; }

// Answers the previous value; 0 stands for an index outside 0 to 9 as well as for an empty slot.
intptr_t NetRegisterCB(intptr_t value, int index) {
  if (index < 0 || index >= 10) return 0;
  intptr_t old = S().callbacks[index];
  S().callbacks[index] = value;
  return old;
}

int NetSend(uint8_t connex, const uint8_t* data, uint32_t length) {
  NetOp h = Header(connex, length);
  return SM(kSendDatagram, h, data, data ? length : 0);
}

// Notes the buffer for the connex and asks for a datagram. One receive per connex can be open, and
// connex 0 is refused because it marks a free entry. The buffer must stay valid until the reply or
// NetCloseConnex.
int NetRecv(uint8_t connex, uint8_t* buffer, uint32_t length) {
  ReceiveEntry* free_entry = nullptr;
  for (ReceiveEntry& e : S().receives) {
    // The search goes on after a free entry is found, since a later entry may already hold this
    // connex.
    if (e.connex == connex && connex != 0) return 0;
    if (e.connex == 0 && !free_entry) free_entry = &e;
  }
  if (!free_entry || connex == 0) return 0;
  *free_entry = ReceiveEntry{buffer, length, connex};
  return Request(kReceiveDatagram, connex, length);
}

int NetCloseConnex(uint8_t connex) {
  // Dropped before the request, so a datagram that still arrives is not copied into a buffer the
  // caller may have released.
  for (ReceiveEntry& e : S().receives)
    if (e.connex == connex) e = ReceiveEntry{};
  return Request(kCloseConnex, connex);
}

int NetSetOpt(uint8_t connex, uint32_t options) { return Request(kSetOptions, connex, options); }

int NetDGramSetRemote(uint8_t connex, const char* remote) { return Request(kSetRemote, connex, 0, WithNul(remote)); }

int NetDGramFlushConnex(uint8_t connex) { return Request(kFlushConnex, connex); }

int GetHostname() { return 0; }

const char* GetTopic(uint32_t) { return "RELEASE_UNUSED"; }

// Writes the code into the caller's header, builds the message once and sends the same bytes on
// each try. With 30 tries and 50 ms before each but the first, failure takes at least 1450 ms.
// Without a DDE client, as after NetDestroy, it answers 0 at once.
int SM(uint32_t code, NetOp& header, const uint8_t* payload, uint32_t length) {
  if (!S().dde_client) return 0;
  header.code = code;
  std::vector<uint8_t> message = NetMessage(header, payload, payload ? length : 0);
  S().dde_client->SetOwner(S().owner);
  for (int k = 0; k < kTries; ++k) {
    if (k) win::Sleep(kRetryPauseMs);
    if (S().dde_client->Transact(S().service.c_str(), GetTopic(code), reinterpret_cast<const char*>(message.data()),
                                 static_cast<int32_t>(message.size()), DdeClient::kPoke, -1))
      return 1;
  }
  return 0;
}
