#pragma once
// The status monitor's side of the network, one per process: it starts the
// session with the agent, sets up each context's connection from the
// connection texts, handles the agent's completions (WM_USER+40), sends the
// status datagrams and acts on the ones received. Without a session every
// call is a no-op and the monitor works locally.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/types.h"
#include "platform/win/atoms.h"
#include "watcher/lib/remote_pending.h"
#include "watcher/lib/remote_status.h"

struct PrinterContext;

struct RemoteSettings {
  uint16_t modelIndex = 0;
  std::string ownTag;        // this computer's and user's job tag
  uint16_t nwJobs = 1;       // "Common"/"NwJobs": 2 turns the network job notices off
  ui::HWND window = nullptr;  // hears the completions
  bool jobNotices = true;      // the model tells partners that their jobs are done
  bool jobTextNotices = true;  // the model takes job notices (WM_USER+27)
};

class RemoteLink {
 public:
  RemoteLink(std::vector<PrinterContext*> contexts, RemoteSettings settings);
  ~RemoteLink();
  RemoteLink(const RemoteLink&) = delete;
  RemoteLink& operator=(const RemoteLink&) = delete;

  // Starts the session once; false when the network stays off.
  bool Start();
  bool On() const { return on_; }
  bool SessionUp() const { return on_ && session_ != 0; }
  // A partner's kind-2 notice has arrived: the error display is the
  // partner's from now on.
  bool PartnerNotices() const { return partnerNotices_; }
  bool NoticesEnabled() const { return settings_.nwJobs != 2 && settings_.jobNotices; }
  bool JobTextNoticesEnabled() const { return settings_.nwJobs != 2 && settings_.jobTextNotices; }
  const std::string& OwnTag() const { return settings_.ownTag; }

  // Opens the context's connection (once): a listener for a local printer
  // on a network port, which starts the network, or a caller for a printer
  // on a parallel port and a printer connection, whose text waits for the
  // session when it is not up.
  void OpenContext(PrinterContext& context);
  // Whether taking the context's port opens its network link: always but
  // on network ports, where the engine's own network status does not serve
  // and two-way communication over the network is on.
  static bool WantsLink(PrinterContext& context);
  // A job of this computer starts or shows on the context's port. A local
  // printer on a network port hears its server's word of the job (its
  // errors, its end) only while its monitor runs: the monitor waits for it
  // when the context listens and the model's print servers speak of jobs.
  void OwnJob(PrinterContext& context);
  // Whether a print server of the model may speak of this computer's jobs:
  // a server names its partners only with the model's job-text notices on.
  // This computer's own "NwJobs" and job-done settings do not matter: the
  // server's errors are shown whatever they say.
  bool ServersSpeakOfJobs() const { return settings_.jobTextNotices; }
  // A completion block (global memory) from the agent.
  void Completed(ui::LPARAM block);
  // A connection text, now or once the session is up (nothing once the
  // network failed to start).
  void HandleText(const std::string& text);
  // Sends a datagram to the context's partner; false when nothing was sent.
  bool Send(PrinterContext& context, uint16_t kind, std::span<const uint8_t> data);
  // The kind-2 notice of a status code (110: no error).
  bool SendStatus(PrinterContext& context, uint32_t code);
  // Flushes the connection's queue and tells the partner the display was
  // reset (kind 0).
  void SendReset(PrinterContext& context);
  // A job notice: the atom of "n*n*n*n", the atoms of the partner's name,
  // its printer and port, and the job id text. Every atom is deleted.
  void JobNotice(PrinterContext& context, win::ATOM list);
  // Closes every connection and forgets the pending ones (once); the end
  // request's, while the contexts still live.
  void Close();

  size_t PendingCount() const { return pending_.Size(); }
  size_t WaitingCount() const { return waiting_.Size(); }

 private:
  void Receive(uint8_t connection, const uint8_t* data, uint32_t size);
  void ConnectionDone(const char* local, uint8_t connection, bool listen);
  PrinterContext* ContextOfText(const std::string& printer, const std::string& port);
  void CloseConnection(PrinterContext& context);

  std::vector<PrinterContext*> contexts_;
  RemoteSettings settings_;
  std::set<uint32_t> modelCodes_;
  PendingConnections pending_;
  WaitingTexts waiting_;
  PrinterContext* listener_ = nullptr;
  uint32_t frame_ = 0;
  uint8_t session_ = 0;
  bool started_ = false, on_ = false, closed_ = false, partnerNotices_ = false;
};
