// The client side: conversations and transactions.
#include <unistd.h>

#include "platform/dde/internal.h"
#include "platform/dde/wire.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace dde {

namespace detail {

namespace {

struct ClientConv {
  DWORD inst = 0;
  int fd = -1;
  // Numbers the transactions so that AwaitAnswer can match answers to them.
  uint32_t next_id = 1;
};

struct Conversations {
  std::mutex m;
  // Holds the conversations no transaction is using at the moment; Take removes one and Put
  // returns it.
  std::set<ClientConv*> live;
};
Conversations& C() {
  static auto* c = new Conversations;
  return *c;
}

// Takes a conversation out of the table while a transaction uses it, so
// that a disconnect from another thread cannot close it underneath.
ClientConv* Take(HCONV h) {
  // The handle is the record's address. It is only compared with the table's entries, not
  // followed, so an unknown handle or one in use gives null.
  auto* c = reinterpret_cast<ClientConv*>(h);
  std::lock_guard<std::mutex> l(C().m);
  return C().live.erase(c) ? c : nullptr;
}
void Put(ClientConv* c) {
  std::lock_guard<std::mutex> l(C().m);
  C().live.insert(c);
}

// Waits for the answer to transaction id on the platform clock, answering
// what is sent to this thread meanwhile; false when the server went away
// or the time ran out (error says which).
bool AwaitAnswer(int fd, uint32_t id, DWORD timeout_ms, wire::Answer* a, UINT* error) {
  // Waits in steps of 10 ms so that sent messages are handled in between. On a timeout *error
  // keeps the value the caller put there; it is overwritten only when the server is gone.
  const win::Deadline deadline(timeout_ms);
  for (;;) {
    if (wire::Readable(fd, 10)) {
      if (!wire::ReadAnswer(fd, a)) return *error = DMLERR_SERVER_DIED, false;
      if (a->id == id) return true;
      continue;  // a late answer to an asynchronous transaction
    }
    PumpSent();
    if (deadline.Passed()) return false;
  }
}

}  // namespace

void CloseConversationsOf(DWORD inst) {
  std::lock_guard<std::mutex> l(C().m);
  for (auto it = C().live.begin(); it != C().live.end();) {
    if ((*it)->inst == inst) {
      ::close((*it)->fd);
      delete *it;
      it = C().live.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace detail

using namespace detail;

HCONV DdeConnect(DWORD inst, HSZ service, HSZ topic, const void*) {
  auto i = FindInstance(inst);
  if (!i) return nullptr;
  auto svc = TextOf(service), top = TextOf(topic);
  if (!svc || !top) {
    i->last_error = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  std::string service_utf8 = win::ToUtf8(*svc);
  std::string topic_utf8 = win::ToUtf8(*top);
  // The topic travels in the frame's item field, so the item limit applies to it.
  if (topic_utf8.size() > wire::kMaxItemBytes) {
    i->last_error = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  // A server that cannot be reached, refuses or stays silent is passed over for the next one of
  // the same name. Each may use the full connect timeout, so two silent servers take about 10 s.
  for (const wire::ServiceEntry& e : wire::ReadServices()) {
    if (!win::EqualsNoCase(e.service, *svc)) continue;
    int fd = wire::Connect(wire::DdeDir() / e.socket);
    if (fd < 0) continue;
    wire::Frame f;
    f.kind = wire::kConnect, f.id = 1, f.item = topic_utf8;
    f.data.assign(service_utf8.begin(), service_utf8.end());
    wire::Answer a;
    UINT error = DMLERR_NO_ERROR;
    if (wire::SendFrame(fd, f) && AwaitAnswer(fd, 1, kConnectTimeoutMs, &a, &error) &&
        a.status == wire::kAccepted) {
      // The connect frame used id 1, so the first transaction gets 2.
      auto* c = new ClientConv{inst, fd, 2};
      Put(c);
      return reinterpret_cast<HCONV>(c);
    }
    ::close(fd);
  }
  i->last_error = DMLERR_NO_CONV_ESTABLISHED;
  return nullptr;
}

BOOL DdeDisconnect(HCONV conv) {
  ClientConv* c = Take(conv);
  if (!c) return 0;
  ::close(c->fd);
  delete c;
  return 1;
}

HDDEDATA DdeClientTransaction(const BYTE* data, DWORD size, HCONV conv, HSZ item, UINT fmt, UINT type,
                              DWORD timeout_ms, DWORD* result) {
  if (result) *result = 0;
  // From here each way out must call Put, or the conversation would be lost. While it is taken, a
  // second transaction or a disconnect on the same handle fails, even one made by a callback that
  // runs during the wait.
  ClientConv* c = Take(conv);
  if (!c) return nullptr;
  auto i = FindInstance(c->inst);
  wire::Frame f;
  f.id = c->next_id++;
  f.fmt = fmt;
  // An execute needs no item; a poke or request with a null or freed item is refused below.
  auto name = TextOf(item);
  bool ok = i != nullptr;
  switch (type) {
    case XTYP_EXECUTE: f.kind = wire::kExecute; break;
    case XTYP_POKE: f.kind = wire::kPoke, ok = ok && name; break;
    case XTYP_REQUEST: f.kind = wire::kRequest, ok = ok && name; break;
    default: ok = false; break;
  }
  if (name) f.item = win::ToUtf8(*name);
  if (type != XTYP_REQUEST && data && size) f.data.assign(data, data + size);
  if (!ok || size > kMaxDataBytes || f.item.size() > wire::kMaxItemBytes) {
    if (i) i->last_error = DMLERR_INVALIDPARAMETER;
    Put(c);
    return nullptr;
  }
  HDDEDATA answer = nullptr;
  if (!wire::SendFrame(c->fd, f)) {
    i->last_error = DMLERR_SERVER_DIED;
  } else if (timeout_ms == TIMEOUT_ASYNC) {
    if (result) *result = f.id;
    answer = reinterpret_cast<HDDEDATA>(1);
  } else {
    wire::Answer a;
    // The error to report if the time runs out; AwaitAnswer replaces it when the server died.
    UINT error = f.kind == wire::kExecute ? DMLERR_EXECACKTIMEOUT
                 : f.kind == wire::kPoke  ? DMLERR_POKEACKTIMEOUT
                                          : DMLERR_DATAACKTIMEOUT;
    if (!AwaitAnswer(c->fd, f.id, timeout_ms, &a, &error)) {
      i->last_error = error;
    } else if (a.status != wire::kAccepted) {
      i->last_error = a.status == wire::kBusy ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
    } else if (f.kind == wire::kRequest) {
      // The new handle belongs to the caller, and *result stays 0 for a request.
      answer = MakeData(std::move(a.data), item, fmt);
    } else {
      if (result) *result = DDE_FACK;
      answer = reinterpret_cast<HDDEDATA>(1);
    }
  }
  Put(c);
  return answer;
}

}  // namespace dde
