// Monitor clients: named, counted handles kept in a list, newest first.
// The name is held as an atom of the process's own table (names match
// without case, as atoms do).
#include "monitor/mon_clients.h"

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "monitor/info_dlg.h"
#include "monitor/monitor.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

namespace mon {

namespace {

struct Atom {
  std::u16string key;  // the name folded to upper case
  uint16_t value = 0;
  int uses = 0;
};

struct Clients {
  std::mutex m;
  MonitorClientRecord* head = nullptr;
  std::vector<Atom> atoms;
  uint16_t next_atom = 0xC000;  // the range of string atoms
};

Clients& L() {
  static auto* c = new Clients;  // outlives the static destructors that may free clients
  return *c;
}

std::u16string Fold(const char16_t* name) {
  std::u16string k = name;
  for (char16_t& ch : k)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  return k;
}

Atom* FindAtomLocked(Clients& c, const std::u16string& key) {
  for (Atom& a : c.atoms)
    if (a.key == key) return &a;
  return nullptr;
}

uint16_t AddAtomLocked(Clients& c, const std::u16string& key) {
  if (Atom* a = FindAtomLocked(c, key)) {
    ++a->uses;
    return a->value;
  }
  // Values of deleted atoms are not given again while the table is small.
  uint16_t v = c.next_atom++;
  if (c.next_atom == 0) c.next_atom = 0xC000;
  c.atoms.push_back({key, v, 1});
  return v;
}

void DeleteAtomLocked(Clients& c, uint16_t value) {
  for (auto it = c.atoms.begin(); it != c.atoms.end(); ++it)
    if (it->value == value) {
      if (--it->uses == 0) c.atoms.erase(it);
      return;
    }
}

bool InListLocked(const Clients& c, const MonitorClientRecord* r) {
  for (const MonitorClientRecord* p = c.head; p; p = p->next)
    if (p == r) return true;
  return false;
}

}  // namespace

bool WithLiveClient(MonitorClient client, const std::function<void(MonitorClientRecord&)>& f) {
  if (!client) return false;
  Clients& c = L();
  std::lock_guard<std::mutex> hold(c.m);
  if (!InListLocked(c, client)) return false;
  f(*client);
  return true;
}

bool IsLiveClient(MonitorClient client) {
  if (!client) return false;
  Clients& c = L();
  std::lock_guard<std::mutex> hold(c.m);
  return InListLocked(c, client);
}

InfoDlgProc* InfoDlgOfWindow(ui::HWND dlg) {
  if (!dlg) return nullptr;
  Clients& c = L();
  std::lock_guard<std::mutex> hold(c.m);
  for (MonitorClientRecord* p = c.head; p; p = p->next)
    if (p->info && p->info->GetDlgWnd() == dlg) return p->info;
  return nullptr;
}

InfoDlgProc* AttachedInfoDlg(MonitorClient client) {
  if (!client) return nullptr;
  Clients& c = L();
  std::lock_guard<std::mutex> hold(c.m);
  return InListLocked(c, client) ? client->info : nullptr;
}

bool AttachInfoDlg(MonitorClient client, InfoDlgProc* dlg, InfoDlgProc** previous) {
  if (previous) *previous = nullptr;
  if (!client) return false;
  Clients& c = L();
  std::lock_guard<std::mutex> hold(c.m);
  if (!InListLocked(c, client)) return false;
  if (previous) *previous = client->info;
  client->info = dlg;
  return true;
}

}  // namespace mon

MonitorClient Monitor::MonUseMonitor(const char16_t* name) {
  if (!name) return nullptr;
  mon::Clients& c = mon::L();
  const std::u16string key = mon::Fold(name);
  std::lock_guard<std::mutex> hold(c.m);
  if (const mon::Atom* a = mon::FindAtomLocked(c, key))
    for (MonitorClientRecord* p = c.head; p; p = p->next)
      if (p->atom == a->value && p->refs < 0xFFFF) {
        ++p->refs;
        return p;
      }
  auto* r = new (std::nothrow) MonitorClientRecord;
  if (!r) return nullptr;
  r->atom = mon::AddAtomLocked(c, key);
  r->refs = 1;
  r->next = c.head;
  c.head = r;
  return r;
}

int Monitor::MonFreeMonitor(MonitorClient client) {
  if (!client) return 0;
  mon::Clients& c = mon::L();
  {
    std::lock_guard<std::mutex> hold(c.m);
    if (!mon::InListLocked(c, client)) return 0;
    if (client->refs > 1) return --client->refs;
  }
  // The last reference: the attached dialog goes first, with no lock held,
  // as closing it runs its window's procedure.
  InfoDlgProc::DeleteDlgProc(client);
  if (client->window && ui::IsWindow(client->window)) ui::DestroyWindow(client->window);
  std::lock_guard<std::mutex> hold(c.m);
  if (!mon::InListLocked(c, client)) return 0;
  if (--client->refs > 0) return client->refs;  // taken again meanwhile
  for (MonitorClientRecord** p = &c.head; *p; p = &(*p)->next)
    if (*p == client) {
      *p = client->next;
      break;
    }
  mon::DeleteAtomLocked(c, client->atom);
  if (client->picture) ui::DeleteObject(client->picture);
  delete client;
  return 0;
}
