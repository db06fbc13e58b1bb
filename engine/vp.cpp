#include "engine/vp.h"

#include <mutex>
#include <new>

#include "comsvc/cs_string.h"
#include "engine/engine_status.h"
#include "engine/virtual_printer.h"
#include "engine/vp_registry.h"

namespace {

std::mutex g_life;
VPRegistry* g_registry = nullptr;

std::u16string Upper(std::u16string s) {
  CSiStrupr(s.data());
  return s;
}

std::u16string_view WithoutColon(std::u16string_view s) {
  return !s.empty() && s.back() == u':' ? s.substr(0, s.size() - 1) : s;
}

// Runs an entry's body; a failure to allocate answers fail, as does a
// registry that cannot be made.
template <class F>
int32_t Guarded(int32_t fail, F f) {
  try {
    VPRegistry* r = VPRegistry::Get();
    return r ? f(*r) : fail;
  } catch (const std::exception&) {
    return fail;
  }
}

}  // namespace

VPRegistry* VPRegistry::Get() {
  std::lock_guard<std::mutex> lock(g_life);
  if (!g_registry) g_registry = new (std::nothrow) VPRegistry();
  return g_registry;
}

void VPRegistry::End() {
  std::lock_guard<std::mutex> lock(g_life);
  delete g_registry;
  g_registry = nullptr;
}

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

VPREGENTRY* VPRegistry::FindByName(const char16_t* name, const char16_t* port) {
  const std::u16string key = Key(name, port);
  if (VPREGENTRY* e = Find(key)) return e;
  for (auto& e : slots_)
    if (e && e->printerName == key) return e.get();
  return nullptr;
}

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
    if (e.get() == entry) e.reset();
}

void VPRegistryEnd() { VPRegistry::End(); }

int32_t VPCreate(const char16_t* port, const char16_t* output_port, const char16_t* model, const char16_t* printer,
                 VirtualPrinter** out, uint32_t value) {
  if (out) *out = nullptr;
  return Guarded(kVPErrNotCreated, [&](VPRegistry& r) {
    return r.Locked([&]() -> int32_t {
      int32_t status = 0;
      std::unique_ptr<VirtualPrinter> vp(new VirtualPrinter(port, output_port, model, printer, &status));
      if (status < 0) return kVPErrNotCreated;
      auto entry = std::make_unique<VPREGENTRY>();
      entry->value = value;
      entry->printer = vp.get();
      entry->key = VPRegistry::Key(model, port);
      entry->printerName = VPRegistry::Key(printer, port);
      entry->holders = 1;
      if (r.Find(entry->key) || !r.Insert(std::move(entry))) return kVPErrNotCreated;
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
      VPREGENTRY* e = r.Find(VPRegistry::Key(model, port));
      return e && e->busy ? kVPBusy : kVPNotBusy;
    });
  });
}

namespace {

int32_t SetBusy(const char16_t* port, const char16_t* model, uint32_t busy) {
  Guarded(kEngOk, [&](VPRegistry& r) {
    return r.Locked([&]() -> int32_t {
      if (VPREGENTRY* e = r.Find(VPRegistry::Key(model, port))) e->busy = busy;
      return kEngOk;
    });
  });
  return kEngOk;
}

}  // namespace

int32_t VPSetVPBusy(const char16_t* port, const char16_t* model) { return SetBusy(port, model, 1); }

int32_t VPSetVPNotBusy(const char16_t* port, const char16_t* model) { return SetBusy(port, model, 0); }
