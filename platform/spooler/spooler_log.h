#pragma once
// The spooler's event log: "spooler.log" in the runtime root's spool folder,
// one line per event, for what ends a job without anyone to tell (a damaged
// job file, a user-mode driver that cannot be loaded or does not answer).
#include <filesystem>
#include <string>

#include "platform/spooler/spooler_api.h"

namespace spl {

SPOOLER_API std::filesystem::path SpoolerLogPath();
// "job <id>: <what>".
void LogJobEvent(uint32_t job_id, const std::string& what);

}  // namespace spl
