/*
 * Keeps a table of named atoms in a file of the run folder. Nothing is cached in memory: add,
 * find, delete and name lookup each take the file lock, read the whole table and work on that
 * copy. Add and delete then write the whole table back before the lock goes, and they report
 * success only if that write succeeded. Integer atoms are answered from the number alone and touch
 * neither lock nor file.
 */
#include "platform/win/atoms.h"

#include <charconv>
#include <map>
#include <optional>
#include <sstream>

#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace win {
namespace {

struct Entry {
  uint32_t refs = 0;
  std::string name;
};
using Table = std::map<ATOM, Entry>;

fs::path TablePath() { return RunFolder("atom") / "table"; }

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // High digit first, so "AB" gives "4142"; a space or newline in a name therefore can't break the
  // line format.
  for (unsigned char c : bytes) out += digits[c >> 4], out += digits[c & 15];
  return out;
}

std::optional<std::string> Unhex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned v = 0;
    if (std::from_chars(text.data() + i, text.data() + i + 2, v, 16).ec != std::errc()) return std::nullopt;
    out += static_cast<char>(v);
  }
  return out;
}

// One line per atom: number, references, name in hexadecimal. Lines that
// do not read are left out, so a damaged file loses only those atoms.
Table Load() {
  Table table;
  const auto text = ReadFile(TablePath());
  if (!text) return table;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    unsigned atom = 0, refs = 0;
    std::string hex;
    if (!(fields >> std::hex >> atom >> std::dec >> refs >> hex)) continue;
    const auto name = Unhex(hex);
    if (atom < kFirstStringAtom || atom > 0xFFFF || !refs || !name || name->empty() || name->size() > kMaxAtomName)
      continue;
    table[static_cast<ATOM>(atom)] = {refs, *name};
  }
  return table;
}

bool Save(const Table& table) {
  std::ostringstream out;
  // Load must read the same bases: the number is hexadecimal, the count decimal, so "AB" held
  // twice at 0xC000 is "c000 2 4142".
  for (const auto& [atom, e] : table) out << std::hex << atom << ' ' << std::dec << e.refs << ' ' << Hex(e.name) << '\n';
  return WriteFileAtomic(TablePath(), out.str()) == Status::Ok;
}

// "#n" with n in 1..0xBFFF: the integer atom n. -1 for a name of another
// form, 0 for "#0" and numbers out of range.
int IntegerAtom(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return -1;
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), v);
  if (ec != std::errc() || end != name.data() + name.size()) return -1;
  return v >= 1 && v < kFirstStringAtom ? static_cast<int>(v) : 0;
}

// The map is ordered by number, so a name needs a scan of the entries.
Table::iterator Find(Table& table, std::string_view name) {
  for (auto it = table.begin(); it != table.end(); ++it)
    if (EqualsNoCase(std::string_view(it->second.name), name)) return it;
  return table.end();
}

}  // namespace

ATOM GlobalAddAtomA(std::string_view name) {
  if (const int integer = IntegerAtom(name); integer >= 0) return static_cast<ATOM>(integer);
  if (name.empty() || name.size() > kMaxAtomName || name.find('\0') != std::string_view::npos) return 0;
  // Held until return, so no other holder of the lock can change the table between Load and Save.
  FileLock lock(TablePath());
  if (!lock.held()) return 0;
  Table table = Load();
  auto it = Find(table, name);
  if (it == table.end()) {
    // Finds the lowest free number by walking the ordered keys until one differs: with 0xC000,
    // 0xC001 and 0xC003 in use it stops at 0xC002. Freed numbers are thus given out again.
    ATOM atom = kFirstStringAtom;
    for (const auto& [used, e] : table) {
      if (used != atom) break;
      if (atom == 0xFFFF) return 0;
      ++atom;
    }
    // Starts at zero because the increment below counts this add; an existing entry keeps its
    // first spelling.
    it = table.emplace(atom, Entry{0, std::string(name)}).first;
  }
  ++it->second.refs;
  return Save(table) ? it->first : 0;
}

ATOM GlobalFindAtomA(std::string_view name) {
  if (const int integer = IntegerAtom(name); integer >= 0) return static_cast<ATOM>(integer);
  FileLock lock(TablePath());
  if (!lock.held()) return 0;
  Table table = Load();
  const auto it = Find(table, name);
  return it == table.end() ? 0 : it->first;
}

ATOM GlobalDeleteAtom(ATOM atom) {
  // Integer atoms carry no count, so there is nothing to give back.
  if (atom < kFirstStringAtom) return 0;
  FileLock lock(TablePath());
  if (!lock.held()) return atom;
  Table table = Load();
  const auto it = table.find(atom);
  if (it == table.end()) return atom;
  if (--it->second.refs == 0) table.erase(it);
  return Save(table) ? 0 : atom;
}

uint32_t GlobalGetAtomNameA(ATOM atom, char* buffer, int size) {
  if (!buffer || size <= 0 || atom == 0) return 0;
  std::string name;
  if (atom < kFirstStringAtom) {
    name = "#" + std::to_string(atom);
  } else {
    FileLock lock(TablePath());
    if (!lock.held()) return 0;
    Table table = Load();
    const auto it = table.find(atom);
    if (it == table.end()) return 0;
    name = it->second.name;
  }
  // One place is kept for the NUL: "#123" with size 4 copies "#12" and returns 3.
  const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  name.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<uint32_t>(n);
}

}  // namespace win
