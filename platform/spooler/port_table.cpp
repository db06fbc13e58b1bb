/*
 * Checks port records and hands them to the JSON table templates, which do the locking, loading
 * and atomic rewriting; the schema ties both sides together.
 */
#include "platform/spooler/port_table.h"

#include "platform/spooler/json_table.h"
#include "platform/win/root.h"

namespace spl {

namespace {

using nlohmann::json;

bool ValidName(std::u16string_view name) { return table::ValidText(name, kMaxPortName); }

// Applies on adding and on loading alike, so tightening a limit makes a file with one older,
// longer record fail whole.
bool ValidRecord(const PortRecord &p) {
  return ValidName(p.name) && table::ValidText(p.monitor, kMaxMonitorName, true) &&
         table::ValidText(p.description, kMaxPortDescription, true);
}

bool FromJson(const json &j, PortRecord *p) {
  return j.is_object() && table::Text(j, "name", &p->name) && table::Text(j, "monitor", &p->monitor) &&
         table::Text(j, "description", &p->description) && table::Uint32(j, "type", &p->type) && ValidRecord(*p);
}

json ToJson(const PortRecord &p) {
  return {{"name", win::ToUtf8(p.name)},
          {"monitor", win::ToUtf8(p.monitor)},
          {"description", win::ToUtf8(p.description)},
          {"type", p.type}};
}

const table::Schema<PortRecord> kPorts{[] { return win::SpoolDir() / "ports.json"; }, "ports", FromJson, ToJson};

}  // namespace

uint32_t AddPort(const PortRecord &port) {
  // Checked apart from the record, so a bad name gets its own error.
  if (!ValidName(port.name)) return ERROR_INVALID_NAME;
  if (!ValidRecord(port)) return ERROR_INVALID_PARAMETER;
  return table::Add(kPorts, port, ERROR_ALREADY_EXISTS);
}

uint32_t RemovePort(std::u16string_view name) { return table::Remove(kPorts, name, ERROR_INVALID_NAME); }

uint32_t ListPorts(std::vector<PortRecord> *out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  // Takes no file lock, unlike a change; after ERROR_INVALID_DATA, out may hold the records read
  // before the bad one.
  return table::Guarded([&] { return table::Load(kPorts, out); });
}

}  // namespace spl
