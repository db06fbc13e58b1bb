// Instances, string handles and data handles.
#include <cstring>
#include <functional>

#include "platform/dde/internal.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace dde {

namespace detail {

namespace {

// text and refs grow together and are never shortened, so a handle keeps its index for the life of
// the process. by_folded points to the newest entry of each case-folded text.
struct Strings {
  std::mutex m;
  std::vector<std::u16string> text;  // index + 1 is the handle
  std::vector<int> refs;
  std::map<std::u16string, size_t> by_folded;
};
Strings& S() {
  // Never deleted, so that calls made while the program exits still find the table.
  static auto* s = new Strings;
  return *s;
}

struct Datas {
  std::mutex m;
  // Handles are addresses of DataRecords; looking them up here first keeps an unknown or freed one
  // from being followed.
  std::set<HDDEDATA> live;
};
struct DataRecord {
  std::vector<uint8_t> bytes;
  HSZ item = nullptr;
  UINT fmt = 0;
};
Datas& D() {
  static auto* d = new Datas;
  return *d;
}

struct Instances {
  std::mutex m;
  // Starts at 1, because 0 in the caller's variable means no instance yet.
  DWORD next = 1;
  std::map<DWORD, std::shared_ptr<Instance>> all;
};
Instances& I() {
  static auto* i = new Instances;
  return *i;
}

// A string handle is a number, index + 1, and not an address; 0 is the null handle.
size_t Index(HSZ h) { return reinterpret_cast<uintptr_t>(h); }

}  // namespace

// The shared pointer keeps the instance alive for the caller after the lock is released, even if
// DdeUninitialize removes it meanwhile.
std::shared_ptr<Instance> FindInstance(DWORD id) {
  std::lock_guard<std::mutex> l(I().m);
  auto it = I().all.find(id);
  return it == I().all.end() ? nullptr : it->second;
}

void SetError(DWORD id, UINT error) {
  if (auto inst = FindInstance(id)) inst->last_error = error;
}

// Answers the handle of a text and adds one reference. The first spelling stays: after "Abc",
// interning "ABC" gives the same handle, whose text is still "Abc". An empty text has no handle.
HSZ Intern(const std::u16string& text) {
  if (text.empty()) return nullptr;
  Strings& s = S();
  std::lock_guard<std::mutex> l(s.m);
  std::u16string key = win::Fold(text);
  auto it = s.by_folded.find(key);
  // An entry whose count fell to 0 is not revived. The text gets a new index, so the freed handle
  // stays invalid.
  if (it != s.by_folded.end() && s.refs[it->second] > 0) {
    ++s.refs[it->second];
    return reinterpret_cast<HSZ>(it->second + 1);
  }
  s.text.push_back(text);
  s.refs.push_back(1);
  s.by_folded[key] = s.text.size() - 1;
  // The size after the push is the new index + 1, which is the handle.
  return reinterpret_cast<HSZ>(s.text.size());
}

std::optional<std::u16string> TextOf(HSZ hsz) {
  Strings& s = S();
  std::lock_guard<std::mutex> l(s.m);
  size_t i = Index(hsz);
  if (i == 0 || i > s.text.size() || s.refs[i - 1] <= 0) return std::nullopt;
  return s.text[i - 1];
}

void Release(HSZ hsz) {
  Strings& s = S();
  std::lock_guard<std::mutex> l(s.m);
  size_t i = Index(hsz);
  if (i == 0 || i > s.text.size() || s.refs[i - 1] <= 0) return;
  // Only the count goes down; removing the entry would shift the indexes behind other handles.
  --s.refs[i - 1];
}

HDDEDATA MakeData(std::vector<uint8_t> bytes, HSZ item, UINT fmt) {
  auto* r = new DataRecord{std::move(bytes), item, fmt};
  auto h = reinterpret_cast<HDDEDATA>(r);
  std::lock_guard<std::mutex> l(D().m);
  D().live.insert(h);
  return h;
}

bool IsData(HDDEDATA data) {
  std::lock_guard<std::mutex> l(D().m);
  return D().live.count(data) != 0;
}

bool TakeData(HDDEDATA data, std::vector<uint8_t>* bytes) {
  {
    std::lock_guard<std::mutex> l(D().m);
    // Erasing under the lock decides who owns the record, so of two threads freeing the same
    // handle only one gets to delete it.
    if (!D().live.erase(data)) return false;
  }
  auto* r = reinterpret_cast<DataRecord*>(data);
  if (bytes) *bytes = std::move(r->bytes);
  delete r;
  return true;
}

void PumpSent() {
  ui::MSG m;
  // Peeking gives messages sent to this thread their chance to run, while PM_NOREMOVE leaves
  // posted ones in the queue for the program's own loop.
  ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_NOREMOVE);
}

}  // namespace detail

using namespace detail;

UINT DdeInitializeW(DWORD* inst, PFNCALLBACK callback, DWORD flags, DWORD) {
  // A variable that already holds an instance is refused; there is no second initialisation of the
  // same one.
  if (!inst || *inst || !callback) return DMLERR_INVALIDPARAMETER;
  auto i = std::make_shared<Instance>();
  i->callback = callback;
  i->flags = flags;
  std::lock_guard<std::mutex> l(I().m);
  i->id = I().next++;
  I().all[i->id] = i;
  *inst = i->id;
  return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD inst) {
  auto i = FindInstance(inst);
  if (!i) return 0;
  // Conversations and server are shut down while the instance can still be found. The table's lock
  // is taken only afterwards, since FindInstance needs it and it cannot be taken twice by one
  // thread.
  CloseConversationsOf(inst);
  StopServer(i);
  std::lock_guard<std::mutex> l(I().m);
  I().all.erase(inst);
  return 1;
}

UINT DdeGetLastError(DWORD inst) {
  auto i = FindInstance(inst);
  // Reading the error clears it: a second call answers DMLERR_NO_ERROR.
  return i ? i->last_error.exchange(DMLERR_NO_ERROR) : DMLERR_DLL_NOT_INITIALIZED;
}

HSZ DdeCreateStringHandleA(DWORD inst, const char* text, int code_page) {
  if (!FindInstance(inst) || !text || code_page == CP_WINUNICODE) return nullptr;
  return Intern(win::Widen(text));
}

HSZ DdeCreateStringHandleW(DWORD inst, const char16_t* text, int) {
  if (!FindInstance(inst) || !text) return nullptr;
  return Intern(text);
}

BOOL DdeFreeStringHandle(DWORD inst, HSZ hsz) {
  if (!FindInstance(inst) || !TextOf(hsz)) return 0;
  Release(hsz);
  return 1;
}

BOOL DdeKeepStringHandle(DWORD inst, HSZ hsz) {
  auto t = TextOf(hsz);
  if (!FindInstance(inst) || !t) return 0;
  // Interning the handle's own text finds the same live entry and raises its count, so the result
  // is the handle itself.
  return Intern(*t) == hsz;
}

DWORD DdeQueryStringA(DWORD inst, HSZ hsz, char* buffer, DWORD size, int) {
  auto t = TextOf(hsz);
  if (!FindInstance(inst) || !t) return 0;
  if (buffer && size) {
    // One place is kept for the terminator: "COM10" with size 4 is copied as "COM", and the answer
    // is still 5.
    DWORD n = std::min<DWORD>(static_cast<DWORD>(t->size()), size - 1);
    for (DWORD k = 0; k < n; ++k) buffer[k] = (*t)[k] <= 0xFF ? static_cast<char>((*t)[k]) : '?';
    buffer[n] = 0;
  }
  return static_cast<DWORD>(t->size());
}

DWORD DdeQueryStringW(DWORD inst, HSZ hsz, char16_t* buffer, DWORD size, int) {
  auto t = TextOf(hsz);
  if (!FindInstance(inst) || !t) return 0;
  if (buffer && size) {
    // size counts characters, not bytes, hence the multiplication in the copy.
    DWORD n = std::min<DWORD>(static_cast<DWORD>(t->size()), size - 1);
    std::memcpy(buffer, t->data(), n * sizeof(char16_t));
    buffer[n] = 0;
  }
  return static_cast<DWORD>(t->size());
}

int DdeCmpStringHandles(HSZ a, HSZ b) {
  auto ta = TextOf(a), tb = TextOf(b);
  // A null or freed handle compares as an empty text, so two of them are equal.
  std::u16string fa = ta ? win::Fold(*ta) : u"", fb = tb ? win::Fold(*tb) : u"";
  return fa < fb ? -1 : fa > fb ? 1 : 0;
}

HDDEDATA DdeCreateDataHandle(DWORD inst, const BYTE* src, DWORD size, DWORD offset, HSZ item, UINT fmt, UINT) {
  if (!FindInstance(inst) || size > kMaxDataBytes || offset > kMaxDataBytes) return nullptr;
  // The block covers the offset too, with zeros in front: offset 4 and size 3 give 7 bytes, the
  // first four 0. A null source leaves all of it zero.
  std::vector<uint8_t> bytes(size_t(offset) + size, 0);
  if (src && size) std::memcpy(bytes.data() + offset, src, size);
  return MakeData(std::move(bytes), item, fmt);
}

DWORD DdeGetData(HDDEDATA data, BYTE* dst, DWORD max, DWORD offset) {
  // Held during the copy, so that another thread cannot free the record in the middle of it.
  std::lock_guard<std::mutex> l(D().m);
  if (!D().live.count(data)) return 0;
  const auto& b = reinterpret_cast<DataRecord*>(data)->bytes;
  if (!dst) return static_cast<DWORD>(b.size());
  // Also keeps the subtraction below from wrapping. With 10 bytes, offset 8 and max 5, 2 bytes are
  // copied.
  if (offset >= b.size()) return 0;
  DWORD n = std::min<DWORD>(max, static_cast<DWORD>(b.size() - offset));
  std::memcpy(dst, b.data() + offset, n);
  return n;
}

BYTE* DdeAccessData(HDDEDATA data, DWORD* size) {
  std::lock_guard<std::mutex> l(D().m);
  if (!D().live.count(data)) return nullptr;
  auto& b = reinterpret_cast<DataRecord*>(data)->bytes;
  if (size) *size = static_cast<DWORD>(b.size());
  // Points into the record itself and is valid until the handle is freed; the lock no longer
  // covers it after the return.
  return b.data();
}

BOOL DdeUnaccessData(HDDEDATA data) { return IsData(data); }

BOOL DdeFreeDataHandle(HDDEDATA data) { return TakeData(data, nullptr); }

DWORD DdeQueryPartnerProcessId(HCONV conv) { return PartnerProcessId(conv); }

HDDEDATA DdeNameService(DWORD inst, HSZ service, HSZ, UINT command) {
  auto i = FindInstance(inst);
  if (!i || (i->flags & APPCMD_CLIENTONLY)) return nullptr;
  auto text = TextOf(service);
  // Tested first, so a command with both bits set registers.
  if (command & DNS_REGISTER) {
    if (!text || !RegisterService(i, *text)) {
      i->last_error = DMLERR_INVALIDPARAMETER;
      return nullptr;
    }
    // Only a non-null mark of success, not a data handle; the data functions refuse it because it
    // is not in their table.
    return reinterpret_cast<HDDEDATA>(1);
  }
  if (command & DNS_UNREGISTER) {
    // A freed handle must not pass as null, because null withdraws every service of the instance.
    if (service && !text) return nullptr;
    UnregisterService(i, service ? &*text : nullptr);
    return reinterpret_cast<HDDEDATA>(1);
  }
  return nullptr;
}

}  // namespace dde
