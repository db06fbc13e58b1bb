/*
 * Keeps one table of virtual printers for the process and the C routines that create, find, share
 * and release them or mark them busy. Those routines reach the table through Guarded, which
 * fetches the single registry, and then through Locked, so that a lookup and the change after it
 * form one step. The table owns its entries but not the printers they point to; a printer's life
 * hangs on the entry's holder count, which VPCreate starts at one. Busy marks live in the shared
 * slot that VPCreate attaches, so the busy routines go to the shared table and pass over the
 * process's own entries.
 */
#include "engine/vp.h"

#include <mutex>
#include <new>

#include "comsvc/cs_string.h"
#include "engine/engine_status.h"
#include "engine/virtual_printer.h"
#include "engine/vp_registry.h"
#include "platform/win/process.h"

namespace {

// Guards the g_registry pointer alone, while it is made or taken away; the table behind it is
// protected by Locked.
std::mutex g_life;
VPRegistry* g_registry = nullptr;

std::u16string Upper(std::u16string s) {
  CSiStrupr(s.data());
  return s;
}

// Drops one colon at most, so "LPT1:" and "LPT1" name the same port.
std::u16string_view WithoutColon(std::u16string_view s) {
  return !s.empty() && s.back() == u':' ? s.substr(0, s.size() - 1) : s;
}

// Runs an entry's body; a failure to allocate answers fail, as does a
// registry that cannot be made.
template <class F>
int32_t Guarded(int32_t fail, F f) {
  // No std::exception may leave through the extern "C" routines, so it ends here as the caller's
  // fail code.
  try {
    VPRegistry* r = VPRegistry::Get();
    return r ? f(*r) : fail;
  } catch (const std::exception&) {
    return fail;
  }
}

}  // namespace

VPRegistry::VPRegistry() : mutex_(u"CVK4vp"), shared_(SharedPrinterTable::Open()) {}

VPRegistry::~VPRegistry() = default;

VPRegistry* VPRegistry::Get() {
  std::lock_guard<std::mutex> lock(g_life);
  // If the allocation gives null or the constructor throws, g_registry stays null and the next
  // call tries again.
  if (!g_registry) g_registry = new (std::nothrow) VPRegistry();
  return g_registry;
}

void VPRegistry::End(bool release_shared) {
  VPRegistry* r = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_life);
    // Taking the pointer out under g_life lets a second End find null and return, and a later Get
    // make a new registry.
    std::swap(r, g_registry);
  }
  if (!r) return;
  if (release_shared && r->shared_) {
    r->Locked([r]() -> int32_t {
      for (auto& e : r->slots_)
        if (e) r->shared_->Detach(e->shared);
      return 0;
    });
  }
  delete r;
}

// Model "ip1" on port "usb001:" gives "IP1|USB001". A null text counts as empty, and the bar stays
// in any case.
std::u16string VPRegistry::Key(const char16_t* name, const char16_t* port) {
  std::u16string key(name ? name : u"");
  key += u'|';
  key += WithoutColon(port ? port : u"");
  return Upper(std::move(key));
}

VPREGENTRY* VPRegistry::Find(std::u16string_view key) {
  for (auto& e : slots_)
    if (e && e->key == key) return e.get();
  return nullptr;
}

VPREGENTRY* VPRegistry::FindPrinter(const VirtualPrinter* printer) {
  for (auto& e : slots_)
    if (e && e->printer == printer) return e.get();
  return nullptr;
}

// The model key wins: only when no entry has the text as its model is it compared with the printer
// names, which VPCreate also builds with Key.
VPREGENTRY* VPRegistry::FindByName(const char16_t* name, const char16_t* port) {
  const std::u16string key = Key(name, port);
  if (VPREGENTRY* e = Find(key)) return e;
  for (auto& e : slots_)
    if (e && e->printerName == key) return e.get();
  return nullptr;
}

// Takes the entry over even when the table is full, in which case it is destroyed on return.
bool VPRegistry::Insert(std::unique_ptr<VPREGENTRY> entry) {
  for (auto& slot : slots_)
    if (!slot) {
      slot = std::move(entry);
      return true;
    }
  return false;
}

void VPRegistry::Remove(VPREGENTRY* entry) {
  for (auto& e : slots_)
    if (e.get() == entry) {
      // The shared slot is detached first because its pointer is lost with the entry. The entry
      // passed must not be null, since empty slots would match it.
      if (shared_) shared_->Detach(e->shared);
      e.reset();
    }
}

void VPRegistryEnd() { VPRegistry::End(); }

int32_t VPCreate(const char16_t* port, const char16_t* output_port, const char16_t* model, const char16_t* printer,
                 VirtualPrinter** out, uint32_t value) {
  if (out) *out = nullptr;
  return Guarded(kVPErrNotCreated, [&](VPRegistry& r) {
    return r.Locked([&]() -> int32_t {
      int32_t status = 0;
      // Until release() below, the unique_ptr deletes the printer on every early return.
      std::unique_ptr<VirtualPrinter> vp(new VirtualPrinter(port, output_port, model, printer, &status));
      if (status < 0) return kVPErrNotCreated;
      auto entry = std::make_unique<VPREGENTRY>();
      entry->value = value;
      entry->printer = vp.get();
      entry->key = VPRegistry::Key(model, port);
      entry->printerName = VPRegistry::Key(printer, port);
      entry->holders = 1;
      // A second create for the same model and port is refused and counts no holder; sharing goes
      // through VPGetPointer.
      if (r.Find(entry->key) || !r.Shared()) return kVPErrNotCreated;
      entry->shared = r.Shared()->Attach(entry->key, entry->printerName);
      if (!entry->shared) return kVPErrNotCreated;
      // Kept aside because Insert consumes the entry, and the slot must still be detached if the
      // table is full.
      SharedPrinterSlot* shared = entry->shared;
      if (!r.Insert(std::move(entry))) {
        r.Shared()->Detach(shared);
        return kVPErrNotCreated;
      }
      VirtualPrinter* made = vp.release();
      if (out) *out = made;
      return kEngOk;
    });
  });
}

int32_t VPGetPointer(const char16_t* port, const char16_t* output_port, const char16_t* model,
                     const char16_t* printer, VirtualPrinter** out, uint32_t* value) {
  if (out) *out = nullptr;
  return Guarded(kVPErrNotFound, [&](VPRegistry& r) {
    return r.Locked([&]() -> int32_t {
      const std::u16string key = VPRegistry::Key(model, port);
      VPREGENTRY* e = r.Find(key);
      if (e) {
        ++e->holders;
      } else {
        if (value) *value = 0;
        // VPCreate enters Locked again on this thread, so that lock must be re-entrant. Its status
        // is not read: the second Find decides, and the new entry already counts this caller as
        // its one holder.
        VPCreate(port, output_port, model, printer, nullptr, 0);
        e = r.Find(key);
        if (!e) return kVPErrNotFound;
      }
      if (out) *out = e->printer;
      if (value) *value = e->value;
      return kEngOk;
    });
  });
}

int32_t VPFindPointer(const char16_t* model, const char16_t* port, VirtualPrinter** out) {
  if (out) *out = nullptr;
  return Guarded(kVPErrNotFound, [&](VPRegistry& r) {
    return r.Locked([&]() -> int32_t {
      VPREGENTRY* e = r.Find(VPRegistry::Key(model, port));
      if (!e) return kVPErrNotFound;
      if (out) *out = e->printer;
      return kEngOk;
    });
  });
}

int32_t VPDestroy(VirtualPrinter* printer) {
  VirtualPrinter* last = nullptr;
  const int32_t status = Guarded(kVPErrNotCreated, [&](VPRegistry& r) {
    return r.Locked([&]() -> int32_t {
      VPREGENTRY* e = printer ? r.FindPrinter(printer) : nullptr;
      if (!e) return kVPErrNotCreated;
      // With two holders the first call goes from 2 to 1 and keeps the printer; the second reaches
      // 0, removes the entry and hands the printer to the delete below, which runs after Locked
      // has returned.
      if (--e->holders == 0) {
        last = e->printer;
        r.Remove(e);
      }
      return kEngOk;
    });
  });
  // Out of the table, no other holder can reach it.
  delete last;
  return status;
}

int32_t VPIsVPBusy(const char16_t* port, const char16_t* model) {
  if (!port) return kVPErrNotFound;
  return Guarded(kVPNotBusy, [&](VPRegistry& r) {
    return r.Locked([&]() -> int32_t {
      // The mark is the id of the process that set it, and 0 means not busy.
      SharedPrinterSlot* s = r.Shared() ? r.Shared()->Find(VPRegistry::Key(model, port)) : nullptr;
      // A process that ended with its document open is busy no more.
      return s && s->busy != 0 && win::ProcessAlive(s->busy) ? kVPBusy : kVPNotBusy;
    });
  });
}

namespace {

// Overwrites the mark whichever process set it. Without a shared slot nothing changes, and the
// status of Guarded is dropped.
int32_t SetBusy(const char16_t* port, const char16_t* model, bool busy) {
  Guarded(kEngOk, [&](VPRegistry& r) {
    return r.Locked([&]() -> int32_t {
      if (SharedPrinterSlot* s = r.Shared() ? r.Shared()->Find(VPRegistry::Key(model, port)) : nullptr)
        s->busy = busy ? win::CurrentProcessId() : 0;
      return kEngOk;
    });
  });
  return kEngOk;
}

}  // namespace

int32_t VPSetVPBusy(const char16_t* port, const char16_t* model) { return SetBusy(port, model, true); }

int32_t VPSetVPNotBusy(const char16_t* port, const char16_t* model) { return SetBusy(port, model, false); }
