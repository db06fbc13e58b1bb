/*
 * Keeps a table of variables inside the process, one map behind one mutex that both setting and
 * reading go through. The folded name is the key, while the name as given is stored beside the
 * value.
 */
#include "platform/win/environment.h"

#include <map>
#include <mutex>

#include "platform/win/text.h"

namespace win {
namespace {

struct Block {
  std::mutex lock;
  std::map<std::u16string, std::pair<std::u16string, std::u16string>> vars;  // folded name -> (name, value)
};

Block& TheBlock() {
  // Never deleted, so a call made while static objects are destroyed at exit still finds a live
  // map and mutex.
  static auto* b = new Block();
  return *b;
}

}  // namespace

std::optional<std::u16string> GetEnvironmentVariableW(std::u16string_view name) {
  Block& b = TheBlock();
  std::lock_guard<std::mutex> g(b.lock);
  auto it = b.vars.find(Fold(name));
  if (it == b.vars.end()) return std::nullopt;
  return it->second.second;
}

bool SetEnvironmentVariableW(std::u16string_view name, const std::u16string* value) {
  if (name.empty() || name.find(u'=') != std::u16string_view::npos) return false;
  Block& b = TheBlock();
  std::lock_guard<std::mutex> g(b.lock);
  if (value)
    b.vars[Fold(name)] = {std::u16string(name), *value};
  else
    b.vars.erase(Fold(name));
  return true;
}

}  // namespace win
