/*
 * Keeps the injected faults as a JSON array in one file of the spool folder. InjectFault appends
 * an entry, TakeFault fires the first one that matches and counts it down, and ClearFaults deletes
 * the file. InjectFault and TakeFault hold the file's lock from reading to saving, so that two
 * processes cannot overwrite each other's change.
 */
#include "platform/spooler/faults.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "platform/spooler/spooler_types.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/root_changes.h"

namespace spl {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

fs::path FaultsPath() { return win::SpoolDir() / "faults.json"; }

json LoadFaults() {
  std::optional<std::string> text = win::ReadFile(FaultsPath());
  // Parsing without exceptions gives a discarded value for broken text; that is no array, so it
  // counts as an empty table.
  json j = text ? json::parse(*text, nullptr, false) : json::array();
  return j.is_array() ? j : json::array();
}

bool Save(const json& faults) { return win::Ok(win::WriteFileAtomic(FaultsPath(), faults.dump(2) + "\n")); }

}  // namespace

uint32_t InjectFault(std::string_view call, uint32_t error, int32_t times, uint32_t access) {
  try {
    win::FileLock lock(FaultsPath());
    json faults = LoadFaults();
    faults.push_back({{"call", std::string(call)}, {"error", error}, {"times", times}, {"access", access}});
    return Save(faults) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  } catch (const std::exception&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

void ClearFaults() {
  std::error_code ec;
  if (fs::remove(FaultsPath(), ec)) win::NoteRootChange();
}

uint32_t TakeFault(std::string_view call, uint32_t access) {
  // Every spooler call asks; a table of faults is there only in tests.
  // (Where FaultsPath puts it, without checking the spool folder again.)
  static win::KnownAbsence none;
  if (none.Absent(win::RuntimeRoot() / "spool" / "faults.json")) return 0;
  const fs::path path = FaultsPath();
  try {
    win::FileLock lock(path);
    json faults = LoadFaults();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      const json& f = *it;
      if (!f.is_object() || f.value("call", std::string()) != call) continue;
      const uint32_t mask = f.value("access", kAnyAccess);
      // The masks must be equal, not merely overlap: a fault for 0x8 does not fire for an access
      // of 0xC. kAnyAccess on either side matches.
      if (mask != kAnyAccess && access != kAnyAccess && mask != access) continue;
      const uint32_t error = f.value("error", 0u);
      const int64_t times = f.value("times", int64_t(-1));
      if (times == 0) continue;
      // A count of 2 is saved as 1 and the next firing erases the entry; a negative count never
      // changes, so nothing is saved. The error was copied out before, since erasing ends f.
      if (times > 0) {
        if (times == 1)
          faults.erase(it);
        else
          (*it)["times"] = times - 1;
        Save(faults);
      }
      return error;
    }
  } catch (const std::exception&) {
    // A fault table that cannot be read injects nothing.
  }
  return 0;
}

}  // namespace spl
