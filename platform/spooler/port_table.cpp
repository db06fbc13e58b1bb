#include "platform/spooler/port_table.h"

#include <new>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace spl {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using Table = std::vector<PortRecord>;

fs::path TablePath() { return win::SpoolDir() / "ports.json"; }

// Valid UTF-16 without NUL, at most max units; empty only when allowed.
bool ValidText(std::u16string_view s, size_t max, bool may_be_empty) {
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

bool ValidName(std::u16string_view name) { return ValidText(name, kMaxPortName, false); }

bool ValidRecord(const PortRecord& p) {
  return ValidName(p.name) && ValidText(p.monitor, kMaxMonitorName, true) &&
         ValidText(p.description, kMaxPortDescription, true);
}

Table::iterator Find(Table& table, std::u16string_view name) {
  for (auto it = table.begin(); it != table.end(); ++it)
    if (win::EqualsNoCase(it->name, name)) return it;
  return table.end();
}

bool Text(const json& j, const char* key, std::u16string* out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  *out = win::FromUtf8(it->get_ref<const std::string&>());
  return true;
}

bool FromJson(const json& j, PortRecord* p) {
  if (!j.is_object() || !Text(j, "name", &p->name) || !Text(j, "monitor", &p->monitor) ||
      !Text(j, "description", &p->description))
    return false;
  auto type = j.find("type");
  if (type == j.end() || !type->is_number_unsigned() || type->get<uint64_t>() > UINT32_MAX) return false;
  p->type = static_cast<uint32_t>(type->get<uint64_t>());
  return ValidRecord(*p);
}

uint32_t Load(Table* table) {
  table->clear();
  std::error_code ec;
  const fs::path path = TablePath();
  if (!fs::exists(path, ec)) return ERROR_SUCCESS;
  std::optional<std::string> text = win::ReadFile(path);
  if (!text) return ERROR_INVALID_DATA;
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return ERROR_INVALID_DATA;
  auto ports = j.find("ports");
  if (ports == j.end() || !ports->is_array()) return ERROR_INVALID_DATA;
  for (const json& item : *ports) {
    PortRecord p;
    if (!FromJson(item, &p) || Find(*table, p.name) != table->end()) return ERROR_INVALID_DATA;
    table->push_back(std::move(p));
  }
  return ERROR_SUCCESS;
}

uint32_t Save(const Table& table) {
  json ports = json::array();
  for (const auto& p : table)
    ports.push_back({{"name", win::ToUtf8(p.name)},
                     {"monitor", win::ToUtf8(p.monitor)},
                     {"description", win::ToUtf8(p.description)},
                     {"type", p.type}});
  json j = {{"ports", std::move(ports)}};
  return win::Ok(win::WriteFileAtomic(TablePath(), j.dump(2) + "\n")) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

template <class F>
uint32_t Change(F change) {
  try {
    const fs::path path = TablePath();
    win::FileLock lock(path);
    if (!lock.held()) return ERROR_WRITE_FAULT;
    Table table;
    if (uint32_t st = Load(&table)) return st;
    if (uint32_t st = change(table)) return st;
    return Save(table);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::exception&) {
    return ERROR_INVALID_DATA;
  }
}

}  // namespace

uint32_t AddPort(const PortRecord& port) {
  if (!ValidName(port.name)) return ERROR_INVALID_NAME;
  if (!ValidRecord(port)) return ERROR_INVALID_PARAMETER;
  return Change([&](Table& table) {
    if (Find(table, port.name) != table.end()) return uint32_t(ERROR_ALREADY_EXISTS);
    table.push_back(port);
    return uint32_t(ERROR_SUCCESS);
  });
}

uint32_t RemovePort(std::u16string_view name) {
  return Change([&](Table& table) {
    auto it = Find(table, name);
    if (it == table.end()) return uint32_t(ERROR_INVALID_NAME);
    table.erase(it);
    return uint32_t(ERROR_SUCCESS);
  });
}

uint32_t ListPorts(std::vector<PortRecord>* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  try {
    return Load(out);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::exception&) {
    return ERROR_INVALID_DATA;
  }
}

}  // namespace spl
