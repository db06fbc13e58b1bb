#pragma once
// A spooled job as every process of the root sees it: "<id>.job" in the
// spool folder's "jobs", from StartDocPrinterW until the job is delivered
// or dropped. Internal to the spooler library.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace spl {

// Texts are cut to this many characters when they are stored.
inline constexpr size_t kMaxJobText = 255;

struct JobRecord {
  uint32_t id = 0;
  std::u16string printer, document, machine, user, datatype = u"RAW", statusText, parameters;
  uint64_t submitted = 0;  // milliseconds since 1970, UTC
  uint32_t status = 0;     // JOB_STATUS_* bits
  uint32_t totalPages = 0, pagesPrinted = 0;
  // What the printer on the job's port says while it takes nothing of the
  // job (the condition of its device ID's status: "busy", "jam", ...);
  // empty while it takes the job.
  std::u16string printerSays;
  // The process that spools the job; 0 for records that do not say. Whether
  // it still runs is told by the name its writer holds (job_queue.h).
  uint32_t process = 0;
  // Where the job stands with its port's turn (job_queue.h).
  uint32_t turn = 0;
};

// JobRecord::turn: the job has yet to take its port's turn and the jobs
// behind it let it go first; it holds the turn (and prints); or it is done
// with the turn, needs none, or was passed over, and holds nobody up.
enum JobTurn : uint32_t {
  kTurnAwaited = 0,
  kTurnHeld = 1,
  kTurnDone = 2,
};

std::filesystem::path JobsDir();
std::filesystem::path JobRecordPath(uint32_t id);

// Writes a new record (false when it cannot be written).
bool StoreJob(const JobRecord& job);
// Reads one; false when it is gone or unreadable.
bool LoadJob(uint32_t id, JobRecord* job);
// Runs change on the stored record under its lock and stores the result;
// false when the record is gone or cannot be rewritten.
bool ChangeJob(uint32_t id, const std::function<void(JobRecord&)>& change);
// The jobs of a printer (every printer for an empty name), oldest first;
// with `below`, only those of lower ids.
std::vector<JobRecord> JobsOf(std::u16string_view printer, uint32_t below = 0);
void RemoveJobRecord(uint32_t id);

// Every change to a printer's jobs counts one change of the printer and one
// of the spooler as a whole (empty name); a change notification compares
// the counts it saw with the stored ones.
void CountChange(std::u16string_view printer);
uint64_t ChangeCount(std::u16string_view printer);

}  // namespace spl
