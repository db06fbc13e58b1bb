#pragma once
// The web browsers DLGSVC reaches by DDE: one small class per kind, each
// made by a factory that is found by its key name.
#include <cstdint>
#include <string>

#include "engine/common/narrow_string.h"
#include "net/dde_client.h"
#include "monitor/dlgsvc_api.h"

namespace mon {

class DLGSVC_API Browser {
 public:
  explicit Browser(const void* owner_tag) : dde_(owner_tag) {}
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Each answers 1 (the transactions are handed over without waiting).
  virtual int32_t Activate();
  // Row 2 when the flag's low 16 bits are set, else row 1.
  virtual int32_t OpenAddress(const char* address, uint32_t flag);
  // 1 when a conversation on the row 0 topic can be opened, else 0.
  virtual int32_t Probe();
  virtual int32_t ShowFile(const char* path);
  virtual ~Browser() = default;
  virtual const char* ServiceName() const = 0;
  virtual const char* Topic(int row) const;
  virtual const char* ItemText(int row) const;

 protected:
  // The row's item text with the address in place of its "%s".
  std::string Item(int row, const char* text) const;
  DdeClient dde_;
};

class DLGSVC_API BrowserFactory {
 public:
  // Links the factory into the process's list; the destructor unlinks it.
  explicit BrowserFactory(const char* key);
  virtual ~BrowserFactory();
  BrowserFactory(const BrowserFactory&) = delete;
  BrowserFactory& operator=(const BrowserFactory&) = delete;
  virtual Browser* Create(const void* owner_tag) const = 0;
  const NarrowString& Key() const { return key_; }

  // The factory of that key name (exact comparison), or null.
  static const BrowserFactory* Find(const NarrowString& key);

 private:
  NarrowString key_;
  BrowserFactory* next_ = nullptr;
};

// The key names in the order the browsers are tried.
constexpr const char* kBrowserKeys[] = {"Navigator", "Mosaic", "Explorer1", "Explorer2"};

}  // namespace mon
