/*
 * Shares loaded modules between threads through one locked table, while each thread keeps its own
 * list of takes. A take adds to both, loading the module when its base name is new; a give-back
 * pops the thread's last take and frees the module when its count reaches zero. Table and lists
 * share ownership of the entries, so an entry freed through another thread stays readable, marked
 * by its null module.
 */
#include "monitor/mon_prtres.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/module.h"

namespace mon {

namespace {

struct Entry {
  CSModule module = nullptr;  // null once freed
  int uses = 0;
};

struct Table {
  std::mutex m;
  std::map<std::string, std::shared_ptr<Entry>> by_stem;  // folded base name -> module
};

Table& T() {
  static auto* t = new Table;
  return *t;
}

// What this thread took, oldest first.
thread_local std::vector<std::shared_ptr<Entry>> t_taken;

// The thread's entry in use (lock held).
Entry* InUseLocked() {
  // Newest first, skipping entries whose module has since been freed.
  for (auto it = t_taken.rbegin(); it != t_taken.rend(); ++it)
    if ((*it)->module) return it->get();
  Table& t = T();
  return t.by_stem.size() == 1 ? t.by_stem.begin()->second.get() : nullptr;
}

}  // namespace

bool PrtResTake(const char16_t* file_name) {
  const std::string stem = win::Module::Stem(file_name ? file_name : u"");
  if (stem.empty()) return false;
  Table& t = T();
  std::lock_guard<std::mutex> hold(t.m);
  std::shared_ptr<Entry>& e = t.by_stem[stem];
  if (!e) {
    CSModule module = nullptr;
    if (CSLoadLibrary(file_name, &module) != kCSOk || !module) {
      // Indexing made an empty slot; left behind, it would count in the size tests and break
      // PrtResFreeAll, which follows every pointer.
      t.by_stem.erase(stem);
      return false;
    }
    e = std::make_shared<Entry>();
    e->module = module;
  }
  ++e->uses;
  t_taken.push_back(e);
  return true;
}

bool PrtResGiveBack() {
  Table& t = T();
  std::lock_guard<std::mutex> hold(t.m);
  std::shared_ptr<Entry> e;
  if (!t_taken.empty()) {
    e = std::move(t_taken.back());
    t_taken.pop_back();
  } else if (t.by_stem.size() == 1) {
    e = t.by_stem.begin()->second;  // a use taken on another thread
  }
  if (!e || !e->module) return false;
  // After two takes the first give-back stops here with a count of 1; the second goes on to free.
  if (--e->uses > 0) return true;
  CSFreeLibrary(e->module);
  e->module = nullptr;
  std::erase_if(t.by_stem, [&](const auto& kv) { return kv.second == e; });
  return true;
}

CSModule PrtResInUse(int* uses) {
  Table& t = T();
  std::lock_guard<std::mutex> hold(t.m);
  Entry* e = InUseLocked();
  if (uses) *uses = e ? e->uses : 0;
  return e ? e->module : nullptr;
}

void PrtResFreeAll() {
  Table& t = T();
  std::lock_guard<std::mutex> hold(t.m);
  for (auto& [stem, e] : t.by_stem) {
    CSFreeLibrary(e->module);
    e->module = nullptr;
    e->uses = 0;
  }
  t.by_stem.clear();
  t_taken.clear();
}

}  // namespace mon
