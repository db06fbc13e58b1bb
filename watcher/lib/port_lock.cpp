#include "watcher/lib/port_lock.h"

#include <cstdio>
#include <string>

#include "platform/win/text.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/pump_wait.h"

namespace {

// The part of a printer name before its last backslash ("\\server" of a
// connection); npos-free: no backslash gives no server.
bool ServerOf(std::u16string_view name, std::u16string_view* server) {
  const size_t at = name.rfind(u'\\');
  if (at == std::u16string_view::npos) return false;
  *server = name.substr(0, at);
  return true;
}

// Fixed 260 and 128 character fields, always terminated.
std::u16string_view View(const char16_t* field) { return std::u16string_view(field); }

}  // namespace

bool SamePortGroup(const PrinterContext& a, const PrinterContext& b) {
  if (!win::EqualsNoCase(View(a.portName), View(b.portName))) return false;
  std::u16string_view sa, sb;
  const bool ha = ServerOf(View(a.printerName), &sa);
  const bool hb = ServerOf(View(b.printerName), &sb);
  if (!ha && !hb) return true;
  return ha && hb && win::EqualsNoCase(sa, sb);
}

class PortLockTable::Hold {
 public:
  explicit Hold(CSMutex* mutex) : mutex_(mutex), held_(mutex && mutex->Aquire() == 0) {}
  ~Hold() {
    if (held_) mutex_->Release();
  }
  bool Held() const { return held_; }
  // Lets go of the mutex for f and takes it again; false when it could not
  // be had again.
  template <typename F>
  bool Without(F f) {
    if (held_) mutex_->Release();
    f();
    held_ = mutex_->Aquire() == 0;
    return held_;
  }

 private:
  CSMutex* mutex_;
  bool held_;
};

PortLockTable::PortLockTable(size_t contexts, PortOps ops)
    : slots_(contexts + 1), contexts_(contexts), ops_(std::move(ops)) {
  mutex_ = std::make_unique<CSMutex>(MutexName().c_str());
  // A mutex that cannot be made leaves the table invalid; the caller refuses
  // to start.
  valid_ = false;
  Hold probe(mutex_.get());
  valid_ = probe.Held() && !slots_.empty();
}

PortLockTable::~PortLockTable() = default;

std::u16string PortLockTable::MutexName() {
  char text[40];
  std::snprintf(text, sizeof text, "%s%ld", "CVK4vglprt", kInstance);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

PortLockTable::Slot* PortLockTable::SlotOf(const PrinterContext& context) {
  if (context.lockIndex < 0 || static_cast<size_t>(context.lockIndex) >= slots_.size()) return nullptr;
  return &slots_[static_cast<size_t>(context.lockIndex)];
}

bool PortLockTable::AssignIndex(PrinterContext& context) {
  Hold hold(mutex_.get());
  if (!valid_ || !hold.Held()) return false;
  size_t free_slot = slots_.size();
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].first && SamePortGroup(*slots_[i].first, context)) {
      context.lockIndex = static_cast<int16_t>(i);
      return true;
    }
    if (!slots_[i].first && free_slot == slots_.size()) free_slot = i;
  }
  if (free_slot == slots_.size()) return false;
  slots_[free_slot].first = &context;
  ++used_;
  context.lockIndex = static_cast<int16_t>(free_slot);
  return true;
}

void PortLockTable::WaitForOwner() { WaitPumping(kOwnerWaitMs); }

uint32_t PortLockTable::Take(PrinterContext& context, bool forced) {
  Hold hold(mutex_.get());
  if (!valid_ || !hold.Held()) return 0;
  // The wait runs without the mutex, so another take or release (re-entered
  // from a message, or in another process) may change the slot meanwhile:
  // look again after each wait, a bounded number of times.
  for (int round = 0; round < 3; ++round) {
    Slot* slot = SlotOf(context);
    if (!slot) return 0;
    if (slot->owner == &context) return 0;
    if (!slot->owner) break;
    PrinterContext* owner = slot->owner;
    ReleaseHeld(*owner, forced);
    if (owner->lockHeld) return 0;
    if (!hold.Without([this] { WaitForOwner(); })) return 0;
  }
  Slot* slot = SlotOf(context);
  if (!slot || (slot->owner && slot->owner != &context)) return 0;
  if (slot->owner == &context) return 0;
  slot->owner = &context;
  if (ops_.take) ops_.take(context, forced);
  return context.lockHeld;
}

bool PortLockTable::ReleaseHeld(PrinterContext& context, bool forced) {
  if (ops_.release) ops_.release(context, forced);
  if (context.lockHeld) return false;
  Slot* slot = SlotOf(context);
  if (slot && slot->owner == &context) slot->owner = nullptr;
  return true;
}

bool PortLockTable::Release(PrinterContext& context, bool forced) {
  Hold hold(mutex_.get());
  if (!valid_ || !hold.Held()) return false;
  return ReleaseHeld(context, forced);
}
