/*
 * Runs each DDE operation as a conversation of its own: the texts become string handles, the
 * conversation opens, and it is closed before the call returns, so only the instance carries over
 * to the next call. The constructor or SetOwner makes that instance; its id stays 0 when
 * initialisation fails, and Probe and Transact then answer 0. The owner tag is only compared,
 * never dereferenced.
 */
#include "net/dde_client.h"

#include <cstring>

namespace {

// String handles of one call, freed with it.
class Names {
 public:
  explicit Names(dde::DWORD inst) : inst_(inst) {}
  ~Names() {
    for (int i = 0; i < n_; ++i) dde::DdeFreeStringHandle(inst_, h_[i]);
  }
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  dde::HSZ Make(const char* text) {
    dde::HSZ h = text ? dde::DdeCreateStringHandleA(inst_, text, dde::CP_WINANSI) : nullptr;
    // Null handles are not stored, so the destructor frees just what was created. Nothing checks
    // the bound: Transact's service, topic and item fill the three slots exactly.
    if (h) h_[n_++] = h;
    return h;
  }

 private:
  dde::DWORD inst_;
  dde::HSZ h_[3] = {};
  int n_ = 0;
};

}  // namespace

DdeClient::DdeClient(const void* owner_tag) : owner_(owner_tag) {
  if (owner_) Initialise();
}

// The instance ends with its client, so that its conversations and string
// handles do not outlive it.
DdeClient::~DdeClient() {
  if (inst_) dde::DdeUninitialize(inst_);
}

void DdeClient::Initialise() {
  if (dde::DdeInitializeW(&inst_, callback_, kDdeFilters, 0) != dde::DMLERR_NO_ERROR) inst_ = 0;
}

void DdeClient::SetOwner(const void* owner_tag) {
  if (owner_tag == owner_) return;
  if (inst_) dde::DdeUninitialize(inst_);
  // DdeInitializeW takes a nonzero id as a request to reinitialise that instance, so the ended one
  // must be cleared before Initialise.
  inst_ = 0;
  owner_ = owner_tag;
  Initialise();
}

void DdeClient::LogError(const char*) {}

int32_t DdeClient::Probe(const char* service, const char* topic) {
  if (!inst_) return 0;
  Names names(inst_);
  dde::HSZ s = names.Make(service), t = names.Make(topic);
  if (!s || !t) return 0;
  dde::HCONV c = dde::DdeConnect(inst_, s, t, nullptr);
  if (!c) return 0;
  dde::DdeDisconnect(c);
  return 1;
}

int32_t DdeClient::Transact(const char* service, const char* topic, const char* data, int32_t length, int32_t kind,
                            int32_t timeout) {
  if (kind != kExecute && kind != kPoke && kind != kRequest) {
    LogError("Unsupported transaction-type");
    return 0;
  }
  if (!inst_ || !data) return 0;
  Names names(inst_);
  dde::HSZ s = names.Make(service), t = names.Make(topic);
  if (!s || !t) return 0;
  // An execute has no item, so its null passes the next check; for the other kinds null means the
  // handle could not be made.
  dde::HSZ item = kind == kPoke ? names.Make("Data_Struct") : kind == kRequest ? names.Make(data) : nullptr;
  if (kind != kExecute && !item) return 0;
  dde::HCONV c = dde::DdeConnect(inst_, s, t, nullptr);
  if (!c) return 0;
  // Any negative length counts the terminator too: "abc" gives 4. A request sends no bytes, so the
  // size goes unused there.
  dde::DWORD size = length < 0 ? static_cast<dde::DWORD>(std::strlen(data) + 1) : static_cast<dde::DWORD>(length);
  const auto* bytes = reinterpret_cast<const dde::BYTE*>(data);
  dde::UINT type = kind == kExecute ? dde::XTYP_EXECUTE : kind == kPoke ? dde::XTYP_POKE : dde::XTYP_REQUEST;
  dde::DWORD wait = timeout < 0 ? dde::TIMEOUT_ASYNC : static_cast<dde::DWORD>(timeout);
  dde::HDDEDATA r = kind == kRequest ? dde::DdeClientTransaction(nullptr, 0, c, item, dde::CF_TEXT, type, wait, nullptr)
                                     : dde::DdeClientTransaction(bytes, size, c, item, dde::CF_TEXT, type, wait, nullptr);
  // A request's answer is data this client does not read.
  if (r && kind == kRequest && wait != dde::TIMEOUT_ASYNC) dde::DdeFreeDataHandle(r);
  if (!r) dde::DdeGetLastError(inst_);
  dde::DdeDisconnect(c);
  return r ? 1 : 0;
}

dde::HDDEDATA AppDdeCallback(dde::UINT, dde::UINT, dde::HCONV, dde::HSZ, dde::HSZ, dde::HDDEDATA, dde::ULONG_PTR,
                             dde::ULONG_PTR) {
  return reinterpret_cast<dde::HDDEDATA>(1);
}
