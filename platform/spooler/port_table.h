#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

// The spooler's local ports, kept in "ports.json" in the runtime root's
// spool folder beside the printer table, with the same rules: names match
// without regard to case, each change replaces the file in one step under
// its lock, and a file that cannot be parsed is never overwritten (every
// call on it answers ERROR_INVALID_DATA). A root without the file has no
// ports. Results are the spooler's error values.
namespace spl {

struct PortRecord {
  std::u16string name;         // "LPT1:", "FILE:", "\\server\share" ...
  std::u16string monitor;      // may be empty
  std::u16string description;  // may be empty
  uint32_t type = PORT_TYPE_WRITE;  // PORT_TYPE_* bits
};

// ERROR_INVALID_NAME for an empty or too long name, or one that is not
// valid UTF-16; ERROR_INVALID_PARAMETER for a bad monitor or description;
// ERROR_ALREADY_EXISTS.
SPOOLER_API uint32_t AddPort(const PortRecord& port);
// ERROR_INVALID_NAME when there is no such port.
SPOOLER_API uint32_t RemovePort(std::u16string_view name);
SPOOLER_API uint32_t ListPorts(std::vector<PortRecord>* out);

}  // namespace spl
