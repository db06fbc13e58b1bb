#include "platform/spooler/printer_table.h"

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

fs::path TablePath() { return win::SpoolDir() / "printers.json"; }

// Valid UTF-16 without NUL: such text survives UTF-8 and JSON unchanged.
bool ValidText(std::u16string_view s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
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

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

bool ValidDevMode(const std::vector<uint8_t>& dm) {
  if (dm.empty()) return true;
  return dm.size() >= 72 && size_t(Le16(dm, 68)) + Le16(dm, 70) == dm.size();
}

bool ValidRecord(const PrinterRecord& p) {
  if (!ValidPrinterName(p.name) || !ValidText(p.port, kMaxPortName) || !ValidText(p.driver, kMaxDriverName) ||
      !ValidDevMode(p.devMode))
    return false;
  for (size_t i = 0; i < p.values.size(); ++i) {
    const PrinterValue& v = p.values[i];
    if (!ValidValueName(v.name) || v.data.size() > kMaxValueBytes) return false;
    for (size_t j = 0; j < i; ++j)
      if (win::EqualsNoCase(p.values[j].name, v.name)) return false;
  }
  return true;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unhex(const std::string& s, std::vector<uint8_t>* out) {
  if (s.size() % 2) return false;
  out->resize(s.size() / 2);
  for (size_t i = 0; i < out->size(); ++i) {
    int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    (*out)[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool Text(const json& j, const char* key, std::u16string* out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  *out = win::FromUtf8(it->get_ref<const std::string&>());
  return true;
}

bool Bytes(const json& j, const char* key, std::vector<uint8_t>* out) {
  auto it = j.find(key);
  if (it == j.end()) {
    out->clear();
    return true;
  }
  return it->is_string() && Unhex(it->get_ref<const std::string&>(), out);
}

json ToJson(const PrinterRecord& p) {
  json values = json::array();
  for (const auto& v : p.values)
    values.push_back({{"name", win::ToUtf8(v.name)}, {"type", v.type}, {"data", Hex(v.data)}});
  json j = {{"name", win::ToUtf8(p.name)},
            {"port", win::ToUtf8(p.port)},
            {"driver", win::ToUtf8(p.driver)},
            {"values", std::move(values)}};
  if (!p.devMode.empty()) j["devmode"] = Hex(p.devMode);
  return j;
}

bool FromJson(const json& j, PrinterRecord* p) {
  if (!j.is_object() || !Text(j, "name", &p->name) || !Text(j, "port", &p->port) || !Text(j, "driver", &p->driver) ||
      !Bytes(j, "devmode", &p->devMode))
    return false;
  auto values = j.find("values");
  if (values == j.end() || !values->is_array()) return false;
  for (const json& v : *values) {
    PrinterValue value;
    if (!v.is_object() || !Text(v, "name", &value.name) || !Bytes(v, "data", &value.data)) return false;
    auto type = v.find("type");
    if (type == v.end() || !type->is_number_unsigned() || type->get<uint64_t>() > UINT32_MAX) return false;
    value.type = static_cast<uint32_t>(type->get<uint64_t>());
    p->values.push_back(std::move(value));
  }
  return ValidRecord(*p);
}

using Table = std::vector<PrinterRecord>;

// A missing file is an empty table.
uint32_t Load(Table* table) {
  table->clear();
  std::error_code ec;
  const fs::path path = TablePath();
  if (!fs::exists(path, ec)) return ERROR_SUCCESS;
  std::optional<std::string> text = win::ReadFile(path);
  if (!text) return ERROR_INVALID_DATA;
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return ERROR_INVALID_DATA;
  auto printers = j.find("printers");
  if (printers == j.end() || !printers->is_array()) return ERROR_INVALID_DATA;
  for (const json& item : *printers) {
    PrinterRecord p;
    if (!FromJson(item, &p)) return ERROR_INVALID_DATA;
    for (const auto& other : *table)
      if (win::EqualsNoCase(other.name, p.name)) return ERROR_INVALID_DATA;
    table->push_back(std::move(p));
  }
  return ERROR_SUCCESS;
}

uint32_t Save(const Table& table) {
  json printers = json::array();
  for (const auto& p : table) printers.push_back(ToJson(p));
  json j = {{"printers", std::move(printers)}};
  return win::Ok(win::WriteFileAtomic(TablePath(), j.dump(2) + "\n")) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

Table::iterator Find(Table& table, std::u16string_view name) {
  for (auto it = table.begin(); it != table.end(); ++it)
    if (win::EqualsNoCase(it->name, name)) return it;
  return table.end();
}

// Read, change and write back under the table's lock.
uint32_t Change(const std::function<uint32_t(Table&)>& change) {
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

uint32_t Read(const std::function<uint32_t(Table&)>& read) {
  try {
    Table table;
    if (uint32_t st = Load(&table)) return st;
    return read(table);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::exception&) {
    return ERROR_INVALID_DATA;
  }
}

}  // namespace

const PrinterValue* PrinterRecord::FindValue(std::u16string_view value) const {
  for (const auto& v : values)
    if (win::EqualsNoCase(v.name, value)) return &v;
  return nullptr;
}

bool ValidPrinterName(std::u16string_view name) {
  if (!ValidText(name, kMaxPrinterName) || name.find(u',') != std::u16string_view::npos) return false;
  if (name.substr(0, 2) != u"\\\\") return name.find(u'\\') == std::u16string_view::npos;
  // "\\server\printer": a server and a printer part, nothing more.
  const size_t sep = name.find(u'\\', 2);
  return sep != std::u16string_view::npos && sep > 2 && sep + 1 < name.size() &&
         name.find(u'\\', sep + 1) == std::u16string_view::npos;
}

bool ValidValueName(std::u16string_view name) { return ValidText(name, kMaxValueName); }

uint32_t AddPrinter(const PrinterRecord& printer) {
  if (!ValidPrinterName(printer.name)) return ERROR_INVALID_PRINTER_NAME;
  if (!ValidRecord(printer)) return ERROR_INVALID_PARAMETER;
  return Change([&](Table& table) {
    if (Find(table, printer.name) != table.end()) return uint32_t(ERROR_PRINTER_ALREADY_EXISTS);
    table.push_back(printer);
    return uint32_t(ERROR_SUCCESS);
  });
}

uint32_t RemovePrinter(std::u16string_view name) {
  return Change([&](Table& table) {
    auto it = Find(table, name);
    if (it == table.end()) return uint32_t(ERROR_INVALID_PRINTER_NAME);
    table.erase(it);
    return uint32_t(ERROR_SUCCESS);
  });
}

uint32_t ListPrinters(std::vector<PrinterRecord>* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  return Read([&](Table& table) {
    *out = std::move(table);
    return uint32_t(ERROR_SUCCESS);
  });
}

uint32_t FindPrinter(std::u16string_view name, PrinterRecord* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  return Read([&](Table& table) {
    auto it = Find(table, name);
    if (it == table.end()) return uint32_t(ERROR_INVALID_PRINTER_NAME);
    *out = std::move(*it);
    return uint32_t(ERROR_SUCCESS);
  });
}

uint32_t UpdatePrinter(std::u16string_view name, const std::function<uint32_t(PrinterRecord&)>& change) {
  return Change([&](Table& table) {
    auto it = Find(table, name);
    if (it == table.end()) return uint32_t(ERROR_INVALID_PRINTER_NAME);
    PrinterRecord changed = *it;
    if (uint32_t st = change(changed)) return st;
    if (!win::EqualsNoCase(changed.name, it->name) || !ValidRecord(changed)) return uint32_t(ERROR_INVALID_PARAMETER);
    *it = std::move(changed);
    return uint32_t(ERROR_SUCCESS);
  });
}

}  // namespace spl
