/*
 * Joins the contexts of this monitor to their partners through an asynchronous network agent. A
 * connection text read by HandleText becomes a call or a listen, which is noted in pending_. The
 * agent's answer comes back through Completed, which passes it to ConnectionDone or, for a
 * datagram, to Receive. Texts that come before the session number is known are kept in waiting_
 * and replayed when it arrives. Sending needs both a started network and a partner name, which an
 * 'N' text supplies. Close must run while the contexts still live, because they are held here as
 * plain pointers.
 */
#include "watcher/lib/remote_link.h"

#include <cstring>

#include "comsvc/cs_system.h"
#include "engine/common/model_name.h"
#include "monitor/info_dlg.h"
#include "monitor/monitor.h"
#include "net/netxport/netxport.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/global_memory.h"
#include "platform/win/text.h"
#include "watcher/lib/info_dialog.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/network_job_text.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/remote_receive.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/lib/status_poll.h"
#include "watcher/lib/vp_link.h"

namespace {

constexpr char16_t kDaemon[] = u"VGL:Daemon";
constexpr char kBlankName[] = "                ";  // 16 blanks: no particular remote

// Cuts the text to N - 1 characters and ends it with a NUL, so a long name from a text cannot run
// past the field.
template <size_t N>
void PutName(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// Reads exactly 16 bytes whatever they hold, so the source must have that many. The 17th byte of
// the result stays NUL.
std::array<char, kNetNameSize> NameOf(const char* text) {
  std::array<char, kNetNameSize> name{};
  std::memcpy(name.data(), text, 16);
  return name;
}

// The buffer starts zeroed, so an atom without a name gives an empty text.
std::string AtomName(win::ATOM atom) {
  char text[win::kMaxAtomName + 1] = {};
  win::GlobalGetAtomNameA(atom, text, sizeof text);
  return text;
}

}  // namespace

RemoteLink::RemoteLink(std::vector<PrinterContext*> contexts, RemoteSettings settings)
    : contexts_(std::move(contexts)), settings_(std::move(settings)) {}

// The contexts may be gone by now: closing is the end request's (Close).
RemoteLink::~RemoteLink() = default;

// started_ is set before anything is tried, so a failed start is not repeated and later calls just
// return on_. Success here means that the request was accepted; the session number comes later, in
// Completed.
bool RemoteLink::Start() {
  if (started_) return on_;
  started_ = true;
  if (CSGetOSVersion() == 1) return false;  // the 16-bit system's network layer is not served
  // Static, so that the address passed on stays valid after Start returns.
  static const int tag = 0;
  on_ = NetInitSession(kDaemon, StatusClientName(settings_.modelIndex).c_str(), &tag) == 1;
  if (on_) NetRegVGL(settings_.window);
  // The codes of all contexts go into one set, so a code known for one context's model is accepted
  // for the others too. This runs even when the session could not be started.
  for (PrinterContext* c : contexts_)
    if (c) {
      const auto codes = ModelErrorCodes(c->printerName, c->portName);
      modelCodes_.insert(codes.begin(), codes.end());
    }
  return on_;
}

// networkSession marks a context as opened even if its text is merely queued, which keeps a second
// call from asking for the connection again.
void RemoteLink::OpenContext(PrinterContext& c) {
  if (c.networkSession || closed_) return;
  // A local printer on a network port listens for its server; the other accepted cases, a parallel
  // port or a remote printer on a network port, call out.
  const bool listener = c.portType == kPortNetwork && !c.printerRemote;
  if (!listener && c.portType != kPortParallel && c.portType != kPortNetwork) return;
  // Only a listener starts the network; a caller's text waits for the
  // session that a listener or a job notice starts.
  if (listener && !Start()) return;
  if (started_ && !on_) return;
  std::string text;
  if (listener && listener_ && listener_ != &c) {
    // One listener per process: this context takes the connection over.
    c.connection = listener_->connection;
    // The own name moves with the connection because SendStatus writes it into each notice as the
    // sender.
    std::memcpy(c.netOwnName, listener_->netOwnName, sizeof c.netOwnName);
    // Zeroed so that closing the former listener does not close the connection that now belongs to
    // this context. The text stays empty, so no second listen is issued.
    listener_->connection = 0;
    listener_ = &c;
  } else {
    // For model index 3 a listener's text begins "C*LANAGENT3", with blanks up to the 15th
    // character of the name and 0x81 as the 16th.
    text = ConnectionText(listener ? 'C' : 'S', StatusNetName(settings_.modelIndex, listener), EightBit(c.portName),
                          EightBit(c.printerName));
  }
  c.networkSession = 1;
  if (!text.empty()) HandleText(text);
}

bool RemoteLink::WantsLink(PrinterContext& c) {
  if (c.portType != kPortNetwork) return true;
  return c.netBidiEnabled && !(c.link && c.link->SupportsTamber());
}

void RemoteLink::OwnJob(PrinterContext& c) {
  if (on_ && c.networkSession && ServersSpeakOfJobs()) c.NoteServerJob();
}

// Before Start the text is queued as well, since session_ is still 0. Once a start has failed it
// is discarded.
void RemoteLink::HandleText(const std::string& text) {
  if (started_ && !on_) return;
  if (!session_) {
    waiting_.Add(text);
    return;
  }
  ConnectionFields f;
  if (!SplitConnectionText(text, &f)) return;
  PrinterContext* c = ContextOfText(f.printer, f.port);
  if (!c) return;
  // 'S' and 'C' ask for a new connection, so the old one goes first. 'N' just names the partner
  // for the connection in place and must leave it open.
  if (f.letter != 'N') CloseConnection(*c);
  // The added blanks guarantee the 16 characters that NameOf reads: "AB" becomes "AB" and 14
  // blanks, and a longer name is cut.
  const auto name = NameOf((f.name + std::string(16, ' ')).c_str());
  if (f.letter == 'S') {
    NetNewConnexCall(f.name.c_str(), kBlankName);
    // A completion is matched by its local name, so this node is what leads it back to the
    // context.
    pending_.Add(name, c);
  } else if (f.letter == 'C') {
    NetNewConnexListen(f.name.c_str());
    // With these empty, KnownPrinter and KnownPort fall back to the context's own names until a
    // job notice brings the partner's.
    c->netPrinter[0] = c->netPort[0] = 0;
    listener_ = c;
    pending_.Add(name, c);
  } else if (f.letter == 'N') {
    PutName(c->partnerName, f.name);
    PutName(c->netPrinter, f.first);
    PutName(c->netPort, f.second);
    // Must follow the partner name, since SendReset does nothing while that is empty.
    SendReset(*c);
  }
}

// The port must match in any case. The printer matches by the name in the text or by the name that
// ModelNameOfPrinter finds for it. The first context that fits is taken, and null means that the
// text concerns none of them.
PrinterContext* RemoteLink::ContextOfText(const std::string& printer, const std::string& port) {
  char16_t model[260] = {};
  const std::u16string wide = Widened(printer);
  ModelNameOfPrinter(wide.c_str(), model, sizeof model);
  for (PrinterContext* c : contexts_) {
    if (!c || !win::EqualsNoCase(std::string_view(EightBit(c->portName)), std::string_view(port))) continue;
    const std::string own = EightBit(c->printerName);
    if (win::EqualsNoCase(std::string_view(own), std::string_view(printer)) ||
        win::EqualsNoCase(std::u16string_view(c->printerName), std::u16string_view(model)))
      return c;
  }
  return nullptr;
}

// The zero makes a repeated call harmless. A request still in pending_ is not touched.
void RemoteLink::CloseConnection(PrinterContext& c) {
  if (c.connection) NetCloseConnex(c.connection);
  c.connection = 0;
}

void RemoteLink::Completed(ui::LPARAM lparam) {
  const auto handle = static_cast<win::HGlobal>(lparam);
  const auto* bytes = static_cast<const uint8_t*>(win::GlobalLock(handle));
  if (!bytes) return;
  const NetNotifyBlock b = DecodeNotifyBlock(bytes);
  if (b.buffer_locked && b.receiver_buffer) win::GlobalUnlock(b.receiver_buffer);
  win::GlobalUnlock(handle);
  switch (b.operation) {
    case kNotifyNewSession:
      session_ = b.session;
      // Session number 0 is a refusal. started_ stays set, so from here on Start returns false and
      // HandleText discards its texts.
      if (!session_) {
        on_ = false;
        return;
      }
      // session_ is set by now, so the replayed texts are acted on and do not go back into the
      // queue.
      waiting_.Replay([this](const std::string& text) { HandleText(text); });
      return;
    case kNotifyCall:
    case kNotifyListen:
      ConnectionDone(b.name1, b.connex, b.operation == kNotifyListen);
      return;
    case kNotifyReceive:
      if (const uint8_t* data = NetDataAddress(b.data)) Receive(b.connex, data, b.value);
      return;
    default:
      return;
  }
}

// A connection number of 0 reports a failed call or listen. PendingConnections decides what
// follows, and c is used just for the outcome that is sure to have filled it.
void RemoteLink::ConnectionDone(const char* local, uint8_t connection, bool listen) {
  const auto name = NameOf(local);
  PrinterContext* c = nullptr;
  switch (pending_.Completed(name, connection != 0, &c)) {
    case PendingConnections::Outcome::Connected:
      c->connection = connection;
      std::memcpy(c->netOwnName, name.data(), 16);
      c->netOwnName[16] = 0;
      NetSetOpt(connection, 1);
      return;
    case PendingConnections::Outcome::Unknown:
      // No request is pending under this name, for example because Close has emptied the list, so
      // the connection has no context to own it.
      NetCloseConnex(connection);
      return;
    case PendingConnections::Outcome::Retry:
      // The node is still in pending_ with its retry count, so the request is issued again without
      // another Add.
      if (listen) NetNewConnexListen(std::string(name.data(), 16).c_str());
      else NetNewConnexCall(std::string(name.data(), 16).c_str(), kBlankName);
      return;
    default:
      return;
  }
}

// The record carries the partner's names for the printer and port, because the receiver looks up
// its context by them.
bool RemoteLink::Send(PrinterContext& c, uint16_t kind, std::span<const uint8_t> data) {
  if (!on_ || !c.partnerName[0]) return false;
  const auto record = BuildRemoteStatusRecord(frame_, kind, KnownPrinter(c), KnownPort(c), data);
  // The unsigned value matters: a name starting with a byte of 128 or more passes here, while as a
  // signed char it would be negative and fail.
  const auto first = static_cast<unsigned char>(c.partnerName[0]);
  if (first > 31 && first != 127) {
    // Bounded at 16 and padded with blanks, the same form that the local names have.
    std::string remote(c.partnerName, strnlen(c.partnerName, 16));
    remote.resize(16, ' ');
    NetDGramSetRemote(c.connection, remote.c_str());
    NetSend(c.connection, record.data(), static_cast<uint32_t>(record.size()));
  }
  // One counter serves all contexts, so the numbers that a single partner sees may have gaps.
  ++frame_;
  return true;
}

bool RemoteLink::SendStatus(PrinterContext& c, uint32_t code) {
  RemoteNotice notice;
  notice.code = code;
  // Keeps the low 16 bits of the millisecond count, which wrap about every 65 seconds: 65537 is
  // sent as 1.
  notice.stamp = static_cast<uint16_t>(win::GetTickCount());
  std::memcpy(notice.sender.data(), c.netOwnName, kNetNameSize);
  notice.jobId = c.jobIdText;
  const auto bytes = EncodeNotice(notice);
  return Send(c, kRemoteStatus, bytes);
}

void RemoteLink::SendReset(PrinterContext& c) {
  if (!on_ || !c.partnerName[0]) return;
  // Flushed first, so that the reset does not queue behind older datagrams. The payload is all
  // zeros; the kind alone tells the partner to clear its job display.
  if (c.connection) NetDGramFlushConnex(c.connection);
  const uint8_t payload[kRegisteredPayload] = {};
  Send(c, kRemoteRegistered, payload);
}

// ReceiveRemoteStatus judges the datagram and this method acts on the verdict. A dropped datagram
// may still carry a context and a decoded notice, which is why r.what is tested before either is
// used.
void RemoteLink::Receive(uint8_t connection, const uint8_t* data, uint32_t size) {
  RemoteReceipt r = ReceiveRemoteStatus(data, size, contexts_, connection, settings_.ownTag, settings_.nwJobs == 1,
                                        modelCodes_);
  if (r.notice.code && (r.what == RemoteReceipt::kNoError || r.what == RemoteReceipt::kInformation ||
                        r.what == RemoteReceipt::kError))
    partnerNotices_ = true;
  PrinterContext* c = r.context;
  // The server speaks of this computer's job: its monitor waits on.
  if (c && r.what != RemoteReceipt::kDropped && r.what != RemoteReceipt::kIgnored) c->HearServerJob();
  // Just these three verdicts tell the printer's state; a reset or a finished job leaves the flag
  // as it was.
  if (c && (r.what == RemoteReceipt::kNoError || r.what == RemoteReceipt::kError ||
            r.what == RemoteReceipt::kInformation))
    c->serverSaysClear = r.what == RemoteReceipt::kNoError;
  // c needs no null test in the cases below: a receipt without a context is kDropped, which falls
  // to the default.
  switch (r.what) {
    case RemoteReceipt::kCleared:
      c->devState.jobOpen = 0;
      c->activity = 0;
      if (c->statusDialog) ui::InvalidateRect(c->statusDialog, nullptr, 1);
      return;
    case RemoteReceipt::kNoError:
      c->eventSource = 2;  // the partner's display: both dialogs go
      CloseDialogsOfSource(*c);
      // The server's state 0 is the state here: a local printer on the
      // network port reads OK.
      if (c->portType == kPortNetwork && !c->printerRemote) WriteShownJobText(*c, kJobTextCleared, 0);
      return;
    case RemoteReceipt::kInformation:
      OpenInformationDialog(*c, r.code);
      return;
    case RemoteReceipt::kError:
      // The shown code is the last one given to the error dialog: the
      // partner's "no error" then closes it.
      c->shownCode = r.code;
      // As the server's "no error" reads OK, its error is what a local
      // printer's job on the network port reads (never a remote printer's).
      WriteShownJobText(*c, kJobTextError, r.code);
      Monitor::MonDoError(c->errorClient, r.code, 0, c->modelIndex, c->statusDialog, u"", 1);
      return;
    case RemoteReceipt::kJobDone:
      c->ServerJobDone();
      c->jobDoneNotice = 1;
      TakeJobIdText(*c, r.notice.jobId, settings_.ownTag);
      JobDoneNotice(*c, this);
      return;
    default:
      return;
  }
}

void RemoteLink::JobNotice(PrinterContext& c, win::ATOM list) {
  std::array<uint16_t, 4> atoms{};
  const bool valid = ParseAtomList(AtomName(list), &atoms);
  // The list atom is released whether or not its text parses, for example
  // "49153*49154*49155*49156".
  win::GlobalDeleteAtom(list);
  if (!valid) return;
  std::string names[4];
  for (int i = 0; i < 4; ++i) {
    // Each name must be read before its atom is deleted.
    names[i] = AtomName(atoms[i]);
    win::GlobalDeleteAtom(atoms[i]);
  }
  const std::string text = NoticeText(names[0], names[1], names[2], EightBit(c.portName), EightBit(c.printerName));
  if (JobTextNoticesEnabled()) {
    c.networkNotice = 1;
    TakeJobIdText(c, names[3], settings_.ownTag);
  }
  // The order counts: a context without networkNotice returns before Start and so does not bring
  // the network up.
  if (!c.networkNotice || !Start()) return;
  HandleText(text);
}

void RemoteLink::Close() {
  if (closed_) return;
  closed_ = true;
  for (PrinterContext* c : contexts_) {
    if (!c) continue;
    // An empty partner name makes Send and SendReset refuse from now on, and closed_ does the same
    // for OpenContext.
    c->partnerName[0] = 0;
    if (on_) CloseConnection(*c);
    c->networkSession = 0;
  }
  // A connection completed after this finds no node, so ConnectionDone closes it and does not
  // touch a context.
  pending_.Clear();
  listener_ = nullptr;
}
