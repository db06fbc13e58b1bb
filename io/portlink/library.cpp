/*
 * Builds the process's one Library on the first Attach and hands the same pointer to later
 * callers. LibraryLock waits on the named mutex that Attach creates, so it needs an attached
 * Library. The record functions work under records_lock instead and match entries by handle,
 * without waiting for the named mutex.
 */
#include "io/portlink/library.h"

#include "io/common/security.h"
#include "io/common/trace.h"
#include "platform/win/registry.h"

namespace portlink {

namespace {

constexpr char16_t kMonitorKey[] = u"System\\CurrentControlSet\\Control\\Print\\Monitors\\CVK4 Language Monitor";

// The language monitor's value "CVK4ECP", when it fits a 20-byte buffer.
bool ProbeLanguageMonitor() {
  const auto v = win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", kMonitorKey, u"CVK4ECP");
  if (!v) return false;
  switch (v->type) {
    case win::RegType::Dword: return true;
    case win::RegType::Binary: return v->bytes.size() <= 20;
    case win::RegType::MultiSz: return false;
    // The NUL counts too: nine characters take (9 + 1) * 2 = 20 bytes and fit, ten take 22 and do
    // not.
    case win::RegType::Sz: return (v->text.size() + 1) * 2 <= 20;
  }
  return false;
}

// Detach: the library mutex closes with the process's state.
struct Holder {
  Library lib;
  std::once_flag once;
};

Holder& TheHolder() {
  static Holder holder;
  return holder;
}

}  // namespace

Library* Attach() {
  Holder& h = TheHolder();
  // An early return still uses up the once flag, so a failed attach is not retried and later calls
  // get null as well.
  std::call_once(h.once, [&h] {
    io::ReadDebugSettings("VCM");
    h.lib.language_monitor = ProbeLanguageMonitor();
    io::SecurityAttributes sa;
    io::SecurityDescriptor sd;
    if (!io::MakeSharedObjectSecurity(&sa, &sd)) return;
    auto m = std::make_unique<win::NamedMutex>(u"Mutex_PORTLINK");
    if (!m->valid()) return;
    h.lib.library_mutex = std::move(m);
    h.lib.attached = true;
  });
  return h.lib.attached ? &h.lib : nullptr;
}

LibraryLock::LibraryLock(Library& lib) : lib_(lib) {
  const win::Status s = lib_.library_mutex->Acquire(io::kNoTimeLimit);
  // An abandoned mutex still passes to the waiter, so it counts as held and has to be released.
  held_ = s == win::Status::Ok || s == win::Status::Abandoned;
}

LibraryLock::~LibraryLock() {
  if (held_) lib_.library_mutex->Release();
}

void AddRecord(Library& lib, par::Handle h, std::u16string_view port) {
  std::lock_guard<std::mutex> g(lib.records_lock);
  lib.records.push_back(VcommPortRecord{h, std::u16string(port), par::GetCurrentProcessId(), 0});
}

bool FindRecord(Library& lib, par::Handle h, VcommPortRecord* out) {
  std::lock_guard<std::mutex> g(lib.records_lock);
  for (const auto& r : lib.records)
    if (h && r.handle == h) {
      // Copied under the lock, since another thread may remove the record once it is released.
      if (out) *out = r;
      return true;
    }
  return false;
}

void SetRecordError(Library& lib, par::Handle h, uint32_t error) {
  std::lock_guard<std::mutex> g(lib.records_lock);
  for (auto& r : lib.records)
    if (h && r.handle == h) r.last_error = error;
}

void RemoveRecord(Library& lib, par::Handle h) {
  std::lock_guard<std::mutex> g(lib.records_lock);
  // Drops every record with this handle; no match changes nothing.
  lib.records.remove_if([h](const VcommPortRecord& r) { return r.handle == h; });
}

}  // namespace portlink
