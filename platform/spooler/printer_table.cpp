/*
 * Keeps the printer records in a JSON file and guards the rules they must meet. The public calls
 * pass a small function to table::Read or table::Change, which run it on the vector of records.
 * FromJson and ToJson turn a record into JSON and back, with raw bytes as hex text. ValidRecord is
 * applied to records read from the file as well as to those that callers add or change, so both
 * meet the same limits.
 */
#include "platform/spooler/printer_table.h"

#include "platform/spooler/json_table.h"
#include "platform/win/le_bytes.h"
#include "platform/win/root.h"
#include "platform/win/shown_text.h"

namespace spl {

namespace {

using nlohmann::json;

bool ValidDevMode(const std::vector<uint8_t> &dm) {
  if (dm.empty()) return true;
  // The two 16-bit sizes end at byte 72, so the length test must come first for the reads to stay
  // inside the data. Sizes of 220 and 100, for example, need exactly 320 bytes.
  return dm.size() >= 72 && size_t(le::Load16(dm.data() + 68)) + le::Load16(dm.data() + 70) == dm.size();
}

bool ValidRecord(const PrinterRecord &p) {
  if (!ValidPrinterName(p.name) || !table::ValidText(p.port, kMaxPortName) ||
      !table::ValidText(p.driver, kMaxDriverName) || !ValidDevMode(p.devMode))
    return false;
  for (size_t i = 0; i < p.values.size(); ++i) {
    const PrinterValue &v = p.values[i];
    if (!ValidValueName(v.name) || v.data.size() > kMaxValueBytes) return false;
    // Compares each value name with those before it: "Tray" and "TRAY" in one record make it
    // invalid, since FindValue could only ever reach the first.
    for (size_t j = 0; j < i; ++j)
      if (win::EqualsNoCase(p.values[j].name, v.name)) return false;
  }
  return true;
}

std::string Hex(const std::vector<uint8_t> &bytes) {
  static const char *digits = "0123456789abcdef";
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

bool Unhex(const std::string &s, std::vector<uint8_t> *out) {
  // Two digits make a byte, so "1f0" is refused while "1f" gives 0x1F. An empty string gives no
  // bytes.
  if (s.size() % 2) return false;
  out->resize(s.size() / 2);
  for (size_t i = 0; i < out->size(); ++i) {
    int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    (*out)[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool Bytes(const json &j, const char *key, std::vector<uint8_t> *out) {
  auto it = j.find(key);
  // A missing key reads as no bytes, which is how a record without a device mode comes back, as
  // ToJson leaves that key out. A key that is present must hold a hex string.
  if (it == j.end()) {
    out->clear();
    return true;
  }
  return it->is_string() && Unhex(it->get_ref<const std::string &>(), out);
}

json ToJson(const PrinterRecord &p) {
  json values = json::array();
  for (const auto &v : p.values)
    values.push_back({{"name", win::ToUtf8(v.name)}, {"type", v.type}, {"data", Hex(v.data)}});
  json j = {{"name", win::ToUtf8(p.name)},
            {"port", win::ToUtf8(p.port)},
            {"driver", win::ToUtf8(p.driver)},
            {"values", std::move(values)}};
  if (!p.devMode.empty()) j["devmode"] = Hex(p.devMode);
  return j;
}

// Appends to p->values without clearing them, so p must be a fresh record. One malformed value
// fails the whole record.
bool FromJson(const json &j, PrinterRecord *p) {
  if (!j.is_object() || !table::Text(j, "name", &p->name) || !table::Text(j, "port", &p->port) ||
      !table::Text(j, "driver", &p->driver) || !Bytes(j, "devmode", &p->devMode))
    return false;
  auto values = j.find("values");
  if (values == j.end() || !values->is_array()) return false;
  for (const json &v : *values) {
    PrinterValue value;
    if (!v.is_object() || !table::Text(v, "name", &value.name) || !Bytes(v, "data", &value.data) ||
        !table::Uint32(v, "type", &value.type))
      return false;
    p->values.push_back(std::move(value));
  }
  return ValidRecord(*p);
}

using Table = std::vector<PrinterRecord>;
// The path is a function, so SpoolDir is not called until the path is asked for.
const table::Schema<PrinterRecord> kPrinters{[] { return win::SpoolDir() / "printers.json"; }, "printers", FromJson,
                                             ToJson};

}  // namespace

const PrinterValue *PrinterRecord::FindValue(std::u16string_view value) const {
  for (const auto &v : values)
    if (win::EqualsNoCase(v.name, value)) return &v;
  return nullptr;
}

bool ValidPrinterName(std::u16string_view name) {
  if (!table::ValidText(name, kMaxPrinterName) || name.find(u',') != std::u16string_view::npos) return false;
  // A single leading backslash fails here; a name starting with two must have the full server
  // form.
  if (name.substr(0, 2) != u"\\\\") return name.find(u'\\') == std::u16string_view::npos;
  return IsServerPath(name);
}

bool IsServerPath(std::u16string_view name) {
  if (name.size() <= 2 || name[0] != u'\\' || name[1] != u'\\') return false;
  // In "\\srv\lp" the separator is at index 5: above 2, so the server is not empty, and 6 is below
  // the length 8, so the name is not empty either. A further backslash is refused.
  const size_t sep = name.find(u'\\', 2);
  return sep != std::u16string_view::npos && sep > 2 && sep + 1 < name.size() &&
         name.find(u'\\', sep + 1) == std::u16string_view::npos;
}

bool ValidValueName(std::u16string_view name) { return table::ValidText(name, kMaxValueName); }

uint32_t AddPrinter(const PrinterRecord &printer) {
  // Tested ahead of ValidRecord, which checks the name too but could not tell a bad name from
  // other bad members.
  if (!ValidPrinterName(printer.name)) return ERROR_INVALID_PRINTER_NAME;
  if (!ValidRecord(printer)) return ERROR_INVALID_PARAMETER;
  return table::Add(kPrinters, printer, ERROR_PRINTER_ALREADY_EXISTS);
}

uint32_t RemovePrinter(std::u16string_view name) { return table::Remove(kPrinters, name, ERROR_INVALID_PRINTER_NAME); }

uint32_t ListPrinters(std::vector<PrinterRecord> *out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  return table::Read(kPrinters, [&](Table &t) {
    *out = std::move(t);
    return uint32_t(ERROR_SUCCESS);
  });
}

std::string NoPrinterProblem() {
  std::vector<PrinterRecord> printers;
  // An unreadable table does not prove that there are no printers, so it gives no message.
  if (ListPrinters(&printers) != ERROR_SUCCESS || !printers.empty()) return {};
  return "no printer is installed on the runtime root " + win::ShownText(win::RuntimeRoot().string()) +
         ": prnadmin add installs one (a root's first add also fills its printer-driver directory)";
}

uint32_t FindPrinter(std::u16string_view name, PrinterRecord *out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  return table::Read(kPrinters, [&](Table &t) {
    auto it = table::Find(t, name);
    if (it == t.end()) return uint32_t(ERROR_INVALID_PRINTER_NAME);
    *out = std::move(*it);
    return uint32_t(ERROR_SUCCESS);
  });
}

uint32_t UpdatePrinter(std::u16string_view name, const std::function<uint32_t(PrinterRecord &)> &change) {
  return table::Change(kPrinters, [&](Table &t) {
    auto it = table::Find(t, name);
    if (it == t.end()) return uint32_t(ERROR_INVALID_PRINTER_NAME);
    // The change runs on a copy, so when it fails or leaves an invalid record, the entry in the
    // table stays as it was.
    PrinterRecord changed = *it;
    if (uint32_t st = change(changed)) return st;
    // Only the letter case of the name may change; another name could collide with a different
    // printer's record.
    if (!win::EqualsNoCase(changed.name, it->name) || !ValidRecord(changed)) return uint32_t(ERROR_INVALID_PARAMETER);
    *it = std::move(changed);
    return uint32_t(ERROR_SUCCESS);
  });
}

}  // namespace spl
