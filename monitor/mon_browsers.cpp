/*
 * Drives web browsers through DDE transactions. A caller finds a factory by key, has it create a
 * browser object for an owner tag, and calls that object to activate the browser or to open an
 * address or file. Each such call takes a topic and an item from one row of two parallel tables,
 * puts in the address or path, and returns 1 without learning the outcome. The factories sit in
 * one list guarded by a mutex, which they join on construction and leave on destruction.
 */
#include "monitor/mon_browsers.h"

#include <cstring>
#include <mutex>

namespace mon {

namespace {

// Row n here belongs with row n of kItems: 0 activates, 1 and 2 open an address, 3 shows a file.
// kRows must match the length of both.
constexpr const char* kTopics[] = {"WWW_Activate", "WWW_OpenURL", "WWW_OpenURL", "WWW_ShowFile"};
constexpr const char* kItems[] = {"0xFFFFFFFF,0x0", "\"%s\",, -1, 0x1,,,", "\"%s\",,0x0, 0x1,,,", "\"%s\",,-1,,"};
constexpr int kRows = 4;
constexpr int32_t kAsync = -1;

struct Factories {
  std::mutex m;
  BrowserFactory* head = nullptr;
};
Factories& F() {
  // Made on first use and never deleted, so factories can link themselves during static
  // initialisation and unlink during static destruction, whatever the order.
  static auto* f = new Factories;
  return *f;
}

class Navigator : public Browser {
 public:
  using Browser::Browser;
  const char* ServiceName() const override { return "NETSCAPE"; }
};
class Mosaic : public Browser {
 public:
  using Browser::Browser;
  const char* ServiceName() const override { return "MOSAIC"; }
};
class Explorer1 : public Browser {
 public:
  using Browser::Browser;
  const char* ServiceName() const override { return "IEXPLORE"; }
};
// Takes the address as a command rather than as a requested item.
class Explorer2 : public Browser {
 public:
  using Browser::Browser;
  const char* ServiceName() const override { return "IEXPLORE"; }
  int32_t OpenAddress(const char* address, uint32_t flag) override {
    int row = (flag & 0xFFFF) ? 2 : 1;
    std::string item = Item(row, address);
    // Sends the item as an execute command, with a length that counts the terminator.
    dde_.Transact(ServiceName(), Topic(row), item.c_str(), static_cast<int32_t>(item.size() + 1), DdeClient::kExecute,
                  kAsync);
    return 1;
  }
};

template <class B>
class Factory : public BrowserFactory {
 public:
  using BrowserFactory::BrowserFactory;
  // The caller owns the new object and must delete it.
  Browser* Create(const void* owner_tag) const override { return new B(owner_tag); }
};

// The four factories live for the library's life: linked when it is
// loaded, unlinked when it is unloaded.
const Factory<Navigator> g_navigator("Navigator");
const Factory<Mosaic> g_mosaic("Mosaic");
const Factory<Explorer1> g_explorer1("Explorer1");
const Factory<Explorer2> g_explorer2("Explorer2");

}  // namespace

int32_t Browser::Activate() {
  dde_.Transact(ServiceName(), Topic(0), ItemText(0), -1, DdeClient::kRequest, kAsync);
  return 1;
}

int32_t Browser::OpenAddress(const char* address, uint32_t flag) {
  // Only the low 16 bits count: flag 0x10000 gives row 1, flag 0x10001 gives row 2.
  int row = (flag & 0xFFFF) ? 2 : 1;
  std::string item = Item(row, address);
  dde_.Transact(ServiceName(), Topic(row), item.c_str(), -1, DdeClient::kRequest, kAsync);
  return 1;
}

int32_t Browser::Probe() { return dde_.Probe(ServiceName(), Topic(0)); }

int32_t Browser::ShowFile(const char* path) {
  std::string item = Item(3, path);
  dde_.Transact(ServiceName(), Topic(3), item.c_str(), -1, DdeClient::kRequest, kAsync);
  return 1;
}

// A row out of range gives empty text rather than null, so Item can build a string from it.
const char* Browser::Topic(int row) const { return row >= 0 && row < kRows ? kTopics[row] : ""; }
const char* Browser::ItemText(int row) const { return row >= 0 && row < kRows ? kItems[row] : ""; }

std::string Browser::Item(int row, const char* text) const {
  std::string item = ItemText(row);
  size_t at = item.find("%s");
  // Row 3 with "a.htm" becomes "a.htm",,-1,, with the quotes kept. Null text leaves them empty,
  // and row 0 has no place to fill.
  if (at != std::string::npos) item.replace(at, 2, text ? text : "");
  return item;
}

BrowserFactory::BrowserFactory(const char* key) : key_(key) {
  std::lock_guard<std::mutex> l(F().m);
  // New factories go in front, so with equal keys Find returns the one linked last.
  next_ = F().head;
  F().head = this;
}

BrowserFactory::~BrowserFactory() {
  std::lock_guard<std::mutex> l(F().m);
  // `p` points at the link itself, so removing the head needs no separate case.
  for (BrowserFactory** p = &F().head; *p; p = &(*p)->next_)
    if (*p == this) {
      *p = next_;
      break;
    }
}

const BrowserFactory* BrowserFactory::Find(const NarrowString& key) {
  // The lock covers the search only; the factory returned must still be alive when it is used.
  std::lock_guard<std::mutex> l(F().m);
  for (BrowserFactory* f = F().head; f; f = f->next_)
    if (f->Key() == key) return f;
  return nullptr;
}

}  // namespace mon
