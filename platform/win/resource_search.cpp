/*
 * Keeps one process-wide search list, the program's own table and the modules that joined, behind
 * one mutex. A lookup tries the program first, then the modules in joining order, and the first
 * hit wins.
 */
#include "platform/win/resource_search.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/module.h"

namespace win {

namespace {

struct Search {
  std::mutex lock;
  std::unique_ptr<ResourceTable> program;
  std::vector<Module*> modules;
};

Search& State() {
  // Never deleted, so it can still be used while static objects are destroyed at exit.
  static auto* s = new Search();
  return *s;
}

}  // namespace

Status SetProgramResources(std::span<const uint8_t> file) {
  std::unique_ptr<ResourceTable> table;
  // Parsed before the lock is taken; a bad file leaves the present table in place.
  if (const Status s = ResourceTable::Parse(file, &table); !Ok(s)) return s;
  std::lock_guard<std::mutex> g(State().lock);
  State().program = std::move(table);
  return Status::Ok;
}

const ResourceTable* ProgramResources() {
  std::lock_guard<std::mutex> g(State().lock);
  return State().program.get();
}

void JoinResourceSearch(Module* m) {
  if (!m) return;
  std::lock_guard<std::mutex> g(State().lock);
  auto& list = State().modules;
  if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
}

void LeaveResourceSearch(Module* m) {
  std::lock_guard<std::mutex> g(State().lock);
  auto& list = State().modules;
  list.erase(std::remove(list.begin(), list.end(), m), list.end());
}

bool FindResourceInSearch(uint32_t type, uint32_t id, Module** where) {
  *where = nullptr;
  // Held for the whole walk, as joining and leaving change the list.
  std::lock_guard<std::mutex> g(State().lock);
  if (State().program && State().program->FindEntry(type, id)) return true;
  for (Module* m : State().modules)
    if (m->resources() && m->resources()->FindEntry(type, id)) {
      *where = m;
      return true;
    }
  return false;
}

}  // namespace win
