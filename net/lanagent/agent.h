#pragma once
// LANAGENT: the hidden program that does the NetBIOS work of the status
// monitors of one computer. It takes request messages by DDE poke or
// execute, carries them out on SESSMGR's Sessions and Connexes, and pokes
// reply messages back to each client's own DDE service. It also sends some
// requests to itself (1005, 1008, 1009) through the same reply path.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/dde_client.h"
#include "net/dde_service_name.h"
#include "net/sessmgr.h"
#include "platform/ui/types.h"

namespace lanagent {

// Replies to one DDE name, at most one every kDeliveryGapMs.
inline constexpr uint32_t kDeliveryGapMs = 2000;
inline constexpr int kDeliveryTries = 3;
inline constexpr int kTimerId = 100;
inline constexpr uint32_t kTimerMs = 1000;
inline constexpr uint32_t kAutoReceiveBytes = 1024;
// The flood guard: more than kFloodCount full-size datagrams on one connex
// within kFloodWindowMs pause its automatic receive for the rest of the
// window.
inline constexpr uint32_t kFloodWindowMs = 2000;
inline constexpr int kFloodCount = 10;
inline constexpr uint32_t kCloseWaitMs = 20000;
// An agent that no client has opened a session with for this long serves
// no one (its starter ended before it asked).
inline constexpr uint32_t kUnusedAgentMs = 60000;

struct ReplyTarget {
  std::string name;     // the client's DDE name (at most 399 characters)
  uint8_t session = 0;  // the Session it serves; 0 = the agent itself or a refused client
  BufferList pending;   // whole reply messages, kind 3
  uint32_t last_delivery = 0;
};

// The flood guard of one connex.
struct Flood {
  uint32_t window_start = 0;
  int count = 0;
  bool paused = false;
};

class Agent {
 public:
  // service: the DDE service name; the window takes it as its class and
  // title, or "NetDaemon" when it is empty.
  Agent(std::string service, ui::HINSTANCE instance);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // The start: session table, window, DDE service, adapter reset, timer.
  bool Start();
  // One turn of the loop: takes one message (waiting for it when wait is
  // set), dispatches it, handles completions and delivers replies. False
  // once the loop is over.
  bool Turn(bool wait);
  int Run();
  // False once the runtime root the agent began under is gone.
  bool RootStillThere() const;
  // Takes the datagram of each automatic receive that has one and arms it
  // again: at each turn, and as the waker's message comes while the loop
  // waits within a turn (arrival_waker.h).
  void TakeArrivals();
  // Closes the sessions whose client process has ended without closing
  // them; true while the agent still serves someone (or may yet: it is
  // young and was never asked).
  bool DropSessionsOfEndedClients();

  // A request message from a DDE partner.
  void Interpret(const uint8_t* message, size_t length, uint32_t partner_pid);

  ui::HWND window() const { return window_; }
  const std::u16string& window_name() const { return window_name_; }
  int open_sessions() const { return open_sessions_; }
  const std::list<ReplyTarget>& targets() const { return targets_; }

 private:
  // Requests (agent_requests.cpp).
  void NewSessionRequest(const NetOp& h, const uint8_t* payload, size_t n, uint32_t partner_pid);
  void CallOrListen(NetOp h, const uint8_t* payload, size_t n, bool call);
  void SendDatagram(NetOp h, const uint8_t* payload, size_t n);
  void ReceiveDatagram(NetOp h);
  void CloseConnex(const NetOp& h);
  void CloseSession(const NetOp& h);
  void CloseSession(Session& s);
  void SetOptions(NetOp h);
  void SecondStep(const NetOp& h, bool call);
  void SetRemote(const NetOp& h, const uint8_t* payload, size_t n);
  void Flush(const NetOp& h);
  // Starts the automatic receive into the slot's buffer.
  void StartAutoReceive(Connex& c);

  // Completions (agent_completions.cpp).
  void HandleCompletions();
  void CompleteMain(Session& s, Connex& c, int status);
  void CompleteAuto(Session& s, Connex& c);
  // A connex's automatic receive, its slot and its spare: what came, in the
  // order it came.
  void TakeAuto(Session& s, Connex& c);
  void ResumePausedReceives();
  bool FloodGuard(Session& s, Connex& c, uint32_t length);  // true: pause
  void FailCallOrListen(Session& s, Connex& c, bool call);
  void AdapterFailure();

  // Replies (agent_replies.cpp).
  void Reply(uint32_t code, NetOp h, const std::string& target, const uint8_t* payload, size_t n);
  void ReplyToSession(uint32_t code, NetOp h, const Session& s, const uint8_t* payload = nullptr, size_t n = 0);
  void RequestSelf(uint32_t code, NetOp h, const uint8_t* payload = nullptr, size_t n = 0);
  ReplyTarget* TargetFor(const std::string& name, uint8_t session, bool make);
  void DropTarget(uint8_t session);
  void Deliver();

  // Saved payloads of calls and listens, by the index their request
  // header carries as agent pointer.
  uint32_t SavePayload(const uint8_t* payload, size_t n);
  const std::vector<uint8_t>* SavedPayload(uint32_t index) const;
  void FreePayload(uint32_t index);

  Flood& FloodOf(const Session& s, const Connex& c);

  // The second receive of a connex's automatic receive. It waits behind
  // the slot's (the adapter gives a datagram to the receive that waited
  // first), so that a datagram right behind one the loop has not taken
  // yet finds a receive, whatever keeps the loop.
  struct SpareReceive {
    nb::NCB ncb{};
    uint8_t buffer[kAutoReceiveBytes] = {};
    bool armed = false;  // given to the adapter, and not looked at since
  };
  SpareReceive& SpareOf(const Session& s, const Connex& c);
  void ArmSpare(Connex& c, SpareReceive& spare);
  // Asks a waiting spare back; a datagram it holds is dropped.
  void StopSpare(SpareReceive& spare);

  std::string service_;
  std::u16string window_name_;
  ui::HINSTANCE instance_;
  ui::HWND window_ = nullptr;
  DdeServiceName dde_service_;
  DdeClient dde_client_;
  int open_sessions_ = 0;
  std::list<ReplyTarget> targets_;
  uint32_t started_ = 0;
  std::string root_mark_;
  std::map<uint32_t, std::vector<uint8_t>> payloads_;
  // The process that opened each session, by session id (0: not known).
  std::map<uint8_t, uint32_t> client_pids_;
  uint32_t next_payload_ = 1;
  Flood flood_[kSessionCount][kConnexPerSession];
  SpareReceive spare_[kSessionCount][kConnexPerSession];
  bool quit_ = false;
};

// The process's agent (its DDE callback and window procedure reach it).
Agent* Current();
// The completion routine of the automatic receives: wakes the agent's loop
// (runs on the network adapter's thread).
void WakeOnCompletion(nb::NCB* ncb);
// The owner tag of the agent's DDE client.
const void* OwnerTag();

}  // namespace lanagent
