#pragma once
// The spooler's JSON tables (printers, ports): one array of records under a
// key, names matched without case, every change read-modify-written in one
// step under the file's lock. Internal to the spooler library.
#include <filesystem>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/spooler_types.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/root_changes.h"
#include "platform/win/text.h"

namespace spl::table {

// Valid UTF-16 without NUL, at most max units: such text survives UTF-8 and
// JSON unchanged. Empty only when allowed.
inline bool ValidText(std::u16string_view s, size_t max, bool may_be_empty = false) {
  if (s.size() > max || (s.empty() && !may_be_empty)) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

inline bool Text(const nlohmann::json &j, const char *key, std::u16string *out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  *out = win::FromUtf8(it->get_ref<const std::string &>());
  return true;
}

inline bool Uint32(const nlohmann::json &j, const char *key, uint32_t *out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(it->get<uint64_t>());
  return true;
}

template <class Record>
typename std::vector<Record>::iterator Find(std::vector<Record> &table, std::u16string_view name) {
  for (auto it = table.begin(); it != table.end(); ++it)
    if (win::EqualsNoCase(it->name, name)) return it;
  return table.end();
}

// A table file: its path, the key of its array, and how a record is read
// and written (FromJson also validates).
template <class Record>
struct Schema {
  std::filesystem::path (*path)();
  const char *key;
  bool (*fromJson)(const nlohmann::json &, Record *);
  nlohmann::json (*toJson)(const Record &);
};

// A missing file is an empty table; a file that cannot be parsed, or holds a
// bad record or a name twice, is ERROR_INVALID_DATA and is never rewritten.
template <class Record>
uint32_t LoadFile(const std::filesystem::path &path, const Schema<Record> &schema, std::vector<Record> *table) {
  table->clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return ERROR_SUCCESS;
  std::optional<std::string> text = win::ReadFile(path);
  if (!text) return ERROR_INVALID_DATA;
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return ERROR_INVALID_DATA;
  auto items = j.find(schema.key);
  if (items == j.end() || !items->is_array()) return ERROR_INVALID_DATA;
  for (const nlohmann::json &item : *items) {
    Record r;
    if (!schema.fromJson(item, &r) || Find(*table, r.name) != table->end()) return ERROR_INVALID_DATA;
    table->push_back(std::move(r));
  }
  return ERROR_SUCCESS;
}

// What a table file held when last read, kept while the root's change
// count stands: the tables are read at nearly every spooler call and
// written only through Save.
template <class Record>
struct LoadedTable {
  std::mutex lock;
  std::string root;  // the runtime root whose table it is
  uint64_t count = 0;
  uint32_t status = ERROR_SUCCESS;
  std::vector<Record> table;
};

template <class Record>
uint32_t Load(const Schema<Record> &schema, std::vector<Record> *table) {
  static LoadedTable<Record> kept;  // one table file a root per record type
  const uint64_t count = win::RootChangeCount();  // before reading: a change after it is seen next time
  const std::string root = win::RuntimeRoot().native();
  std::lock_guard<std::mutex> g(kept.lock);
  if (kept.count == count && kept.root == root) {
    *table = kept.table;
    return kept.status;
  }
  kept.root.clear();
  kept.status = LoadFile(schema.path(), schema, table);
  kept.table = *table;
  kept.count = count;
  kept.root = root;
  return kept.status;
}

template <class Record>
uint32_t Save(const Schema<Record> &schema, const std::vector<Record> &table) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto &r : table) items.push_back(schema.toJson(r));
  nlohmann::json j = {{schema.key, std::move(items)}};
  return win::Ok(win::WriteFileAtomic(schema.path(), j.dump(2) + "\n")) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Runs f, turning what it throws into the spooler's error values.
template <class F>
uint32_t Guarded(F f) {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::exception &) {
    return ERROR_INVALID_DATA;
  }
}

// Reads the table, lets change edit it, and writes it back when change
// answers ERROR_SUCCESS, all under the table's lock.
template <class Record, class F>
uint32_t Change(const Schema<Record> &schema, F change) {
  return Guarded([&] {
    win::FileLock lock(schema.path());
    if (!lock.held()) return uint32_t(ERROR_WRITE_FAULT);
    std::vector<Record> table;
    if (uint32_t st = Load(schema, &table)) return st;
    if (uint32_t st = change(table)) return st;
    return Save(schema, table);
  });
}

template <class Record, class F>
uint32_t Read(const Schema<Record> &schema, F read) {
  return Guarded([&] {
    std::vector<Record> table;
    if (uint32_t st = Load(schema, &table)) return st;
    return read(table);
  });
}

// Adds a record whose name is new; exists is answered for a name taken.
template <class Record>
uint32_t Add(const Schema<Record> &schema, const Record &record, uint32_t exists) {
  return Change(schema, [&](std::vector<Record> &table) {
    if (Find(table, record.name) != table.end()) return exists;
    table.push_back(record);
    return uint32_t(ERROR_SUCCESS);
  });
}

// Removes the named record; missing is answered when there is none.
template <class Record>
uint32_t Remove(const Schema<Record> &schema, std::u16string_view name, uint32_t missing) {
  return Change(schema, [&](std::vector<Record> &table) {
    auto it = Find(table, name);
    if (it == table.end()) return missing;
    table.erase(it);
    return uint32_t(ERROR_SUCCESS);
  });
}

}  // namespace spl::table
