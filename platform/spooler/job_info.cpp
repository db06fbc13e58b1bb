/*
 * Answers queries about queued jobs and lets callers wait for the queue to change. EnumJobsW and
 * GetJobW share one path: copy the job records, pair them with the printer's driver and device
 * mode in Place, check the total size with CheckBuffer, then lay everything out with Write. Change
 * notifications hold no event; each remembers a change count, and waiting compares it with the
 * current one. The table of open notifications is shared by all threads of the process and guarded
 * by its mutex.
 */
#include "platform/spooler/job_info.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/spooler/call_result.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/handle_access.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_record.h"
#include "platform/spooler/left_files.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace spl {

struct ChangeObject {
  std::u16string printer;  // empty: every printer
  uint64_t seen = 0;       // the change count when last armed
};

namespace {

// Pause between two looks at the change count, so a waiter may learn of a change about this much
// late.
constexpr uint32_t kPollMs = 10;

// Printer handles of jobs: a server handle lists none.
bool JobPrinter(HANDLE printer, std::u16string* name) { return HandlePrinterName(printer, name) && !name->empty(); }

// Takes milliseconds since 1970 and gives UTC. The rest below a second is split off first: 1500
// becomes second 1 and 500 milliseconds. tm counts years from 1900 and months from 0, hence the
// two additions.
SYSTEMTIME SystemTimeOf(uint64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.wDay = static_cast<uint16_t>(tm.tm_mday);
  t.wHour = static_cast<uint16_t>(tm.tm_hour);
  t.wMinute = static_cast<uint16_t>(tm.tm_min);
  t.wSecond = static_cast<uint16_t>(tm.tm_sec);
  t.wMilliseconds = static_cast<uint16_t>(ms % 1000);
  return t;
}

// Size of the job's data file, such as 7.spl for job 7. A file that is missing, or too large for
// the 32-bit field, gives 0 and does not fail the query.
uint32_t SpoolSize(uint32_t id) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(JobsDir() / (std::to_string(id) + ".spl"), ec);
  return ec || size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// One job with what it points at: the record and its texts and device mode.
struct Placed {
  // Points into the vector handed to Place, which must outlive this and not be resized meanwhile.
  const JobRecord* job;
  std::u16string driver;
  std::vector<uint8_t> devMode;
  uint32_t position;

  // Rounded up to an even size so that the UTF-16 texts placed behind it stay aligned: 221 bytes
  // take 222, and 220 stay 220.
  size_t DevModeBytes() const { return (devMode.size() + 1) & ~size_t(1); }
  // Must count exactly what Write advances over, or Write runs past the size the caller was told.
  // The user is counted twice because pUserName and pNotifyName each get their own copy.
  size_t Bytes() const {
    return DevModeBytes() + TextBytes(job->printer) + TextBytes(job->machine) + TextBytes(job->user) +
           TextBytes(job->document) + TextBytes(job->datatype) + TextBytes(job->parameters) + TextBytes(driver) +
           TextBytes(job->statusText) + TextBytes(job->user);
  }
};

std::vector<Placed> Place(const std::vector<JobRecord>& jobs, const std::u16string& printer, uint32_t first_position) {
  PrinterRecord rec;
  FindPrinter(printer, &rec);
  std::vector<Placed> placed;
  // Position in a record is 1-based, while first_position is the number of jobs before the first
  // one: 5 gives the first job position 6.
  uint32_t position = first_position;
  for (const JobRecord& j : jobs) placed.push_back({&j, rec.driver, rec.devMode, ++position});
  return placed;
}

// Writes the records at buffer and their data behind all of them.
void Write(const std::vector<Placed>& placed, uint8_t* buffer) {
  // Two areas are filled side by side: fixed records from the start of the buffer, and their data
  // from the end of the last record on. at walks the second area across all jobs.
  uint8_t* at = buffer + placed.size() * sizeof(JOB_INFO_2W);
  auto put = [&at](const std::u16string& s) {
    std::memcpy(at, s.c_str(), TextBytes(s));
    char16_t* p = reinterpret_cast<char16_t*>(at);
    at += TextBytes(s);
    return p;
  };
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    const JobRecord& j = *p.job;
    JOB_INFO_2W info{};
    info.JobId = j.id;
    if (!p.devMode.empty()) {
      // Clears the padding byte that an odd size leaves, so no old buffer content shows there.
      std::memset(at, 0, p.DevModeBytes());
      std::memcpy(at, p.devMode.data(), p.devMode.size());
      info.pDevMode = at;
    }
    at += p.DevModeBytes();
    info.pPrinterName = put(j.printer);
    info.pMachineName = put(j.machine);
    info.pUserName = put(j.user);
    info.pNotifyName = put(j.user);
    info.pDocument = put(j.document);
    info.pDatatype = put(j.datatype);
    info.pParameters = put(j.parameters);
    info.pDriverName = put(p.driver);
    info.pStatus = j.statusText.empty() ? nullptr : put(j.statusText);
    // An absent status text is reported as null, but Bytes() counted room for it. Skipping that
    // room keeps at in step with the count.
    if (!info.pStatus) at += TextBytes(j.statusText);
    info.Status = j.status;
    info.Priority = 1;
    info.Position = p.position;
    info.TotalPages = j.totalPages;
    info.PagesPrinted = j.pagesPrinted;
    info.Size = SpoolSize(j.id);
    info.Submitted = SystemTimeOf(j.submitted);
    // Built in a local and copied whole, so fields not set above reach the caller as zero or null.
    std::memcpy(buffer + i * sizeof(JOB_INFO_2W), &info, sizeof info);
  }
}

// Checks the caller's buffer against the bytes needed; 0 when it takes them.
uint32_t CheckBuffer(size_t total, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  // *needed cannot hold such a total and keeps the 0 the caller's function set.
  if (total > UINT32_MAX) return ERROR_NOT_ENOUGH_MEMORY;
  *needed = static_cast<uint32_t>(total);
  // An empty list needs no buffer, so a null one succeeds here.
  if (total == 0) return ERROR_SUCCESS;
  // Tested before alignment, so a first call with a null buffer learns the size through *needed.
  if (!buffer || size < total) return ERROR_INSUFFICIENT_BUFFER;
  if (reinterpret_cast<uintptr_t>(buffer) % alignof(JOB_INFO_2W)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

CHANGE_HANDLE NoChange(uint32_t error) {
  Fail(error);
  return nullptr;
}

// Open notifications, so that a stale handle is refused.
struct ChangeTable {
  std::mutex mutex;
  // Keyed by the handle's own address, so a handle can be looked up without being dereferenced.
  // The table owns the objects; erasing an entry frees one.
  std::unordered_map<ChangeObject*, std::unique_ptr<ChangeObject>> live;
};

ChangeTable& Changes() {
  // Never deleted, so calls made while the process shuts down still find a live mutex and table.
  static ChangeTable* table = new ChangeTable;
  return *table;
}

// Hands out a copy made under the lock. Callers then work without the lock, and another thread
// closing the handle cannot free what they read.
bool LookupChange(CHANGE_HANDLE h, ChangeObject* copy) {
  ChangeTable& t = Changes();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.live.find(h);
  if (it == t.live.end()) return false;
  *copy = *it->second;
  return true;
}

}  // namespace

BOOL EnumJobsW(HANDLE printer, uint32_t first, uint32_t count, uint32_t level, uint8_t* buffer, uint32_t size,
               uint32_t* needed, uint32_t* returned) {
  if (needed) *needed = 0;
  if (returned) *returned = 0;
  if (uint32_t e = TakeFault("EnumJobsW")) return Fail(e);
  if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
  try {
    std::u16string name;
    if (!JobPrinter(printer, &name)) return Fail(ERROR_INVALID_HANDLE);
    if (level != 2) return Fail(ERROR_INVALID_LEVEL);
    // Runs before the list is read, so jobs whose writer died are not in the snapshot taken below.
    ReclaimDeadJobs(name);
    ReclaimLeftFiles();
    std::vector<JobRecord> jobs = JobsOf(name);
    // Cuts the window out of the snapshot. With 6 jobs, first 3 and count 2, the fourth and fifth
    // remain, and passing first to Place gives them positions 4 and 5. The test on size keeps
    // begin() + first inside the vector.
    if (first >= jobs.size()) jobs.clear();
    else jobs.erase(jobs.begin(), jobs.begin() + first);
    if (jobs.size() > count) jobs.resize(count);
    const std::vector<Placed> placed = Place(jobs, name, first);
    size_t total = placed.size() * sizeof(JOB_INFO_2W);
    for (const Placed& p : placed) total += p.Bytes();
    if (uint32_t e = CheckBuffer(total, buffer, size, needed)) return Fail(e);
    Write(placed, buffer);
    *returned = static_cast<uint32_t>(placed.size());
    return Succeed();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL GetJobW(HANDLE printer, uint32_t job_id, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  if (needed) *needed = 0;
  if (uint32_t e = TakeFault("GetJobW")) return Fail(e);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  try {
    std::u16string name;
    if (!JobPrinter(printer, &name)) return Fail(ERROR_INVALID_HANDLE);
    if (level != 2) return Fail(ERROR_INVALID_LEVEL);
    // The whole queue is read, because the position depends on the jobs ahead: a job found at
    // index 2 is reported as position 3.
    const std::vector<JobRecord> all = JobsOf(name);
    std::vector<JobRecord> jobs;
    uint32_t position = 0;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].id == job_id) {
        jobs.push_back(all[i]);
        position = static_cast<uint32_t>(i);
      }
    if (jobs.empty()) return Fail(ERROR_INVALID_PARAMETER);
    const std::vector<Placed> placed = Place(jobs, name, position);
    // The same sum as in EnumJobsW for one job: its record plus its data.
    if (uint32_t e = CheckBuffer(sizeof(JOB_INFO_2W) + placed[0].Bytes(), buffer, size, needed)) return Fail(e);
    Write(placed, buffer);
    return Succeed();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

std::vector<QueuedJob> QueuedJobs(std::u16string_view printer) {
  std::vector<QueuedJob> out;
  try {
    // An empty name stands for every printer, but dead jobs are reclaimed per printer. A first
    // pass therefore collects the distinct printer names, ignoring case, and the list is read
    // again after the reclaiming.
    std::vector<std::u16string> printers;
    for (const JobRecord& j : JobsOf(printer))
      if (std::find_if(printers.begin(), printers.end(),
                       [&](const std::u16string& p) { return win::EqualsNoCase(p, j.printer); }) == printers.end())
        printers.push_back(j.printer);
    for (const std::u16string& p : printers) ReclaimDeadJobs(p);
    ReclaimLeftFiles();
    for (const JobRecord& j : JobsOf(printer)) out.push_back({j.id, j.printer, j.document, j.user, j.statusText, j.status});
  } catch (const std::exception&) {
  }
  // After an exception this returns what was gathered up to then, possibly nothing; the caller is
  // not told.
  return out;
}

uint32_t CountJobsOf(std::u16string_view printer) {
  try {
    // Counts the list as it stands, without reclaiming dead jobs first as QueuedJobs does.
    return static_cast<uint32_t>(JobsOf(printer).size());
  } catch (const std::exception&) {
    return 0;
  }
}

CHANGE_HANDLE FindFirstPrinterChangeNotification(HANDLE printer, uint32_t filter, uint32_t, const void*) {
  if (uint32_t e = TakeFault("FindFirstPrinterChangeNotification")) return NoChange(e);
  try {
    std::u16string name;
    // Not JobPrinter: a server handle, whose name is empty, is valid here and watches every
    // printer.
    if (!HandlePrinterName(printer, &name)) return NoChange(ERROR_INVALID_HANDLE);
    if (!(filter & PRINTER_CHANGE_JOB)) return NoChange(ERROR_INVALID_PARAMETER);
    auto change = std::make_unique<ChangeObject>();
    change->printer = name;
    // The count at creation is the baseline, so changes before this call do not signal.
    change->seen = ChangeCount(name);
    // Taken before the move below, which leaves change empty.
    ChangeObject* handle = change.get();
    ChangeTable& t = Changes();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.live.emplace(handle, std::move(change));
    Succeed();
    return handle;
  } catch (const std::bad_alloc&) {
    return NoChange(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL FindNextPrinterChangeNotification(CHANGE_HANDLE change, uint32_t* what, const void*, void** info) {
  if (what) *what = 0;
  if (info) *info = nullptr;
  ChangeObject copy;
  if (!LookupChange(change, &copy)) return Fail(ERROR_INVALID_HANDLE);
  // Read once, then both reported and stored. If seen is 4 and now is 6, the caller is told of a
  // change and seen becomes 6; a change to 7 arriving in between still differs from 6 and signals
  // the next wait.
  const uint64_t now = ChangeCount(copy.printer);
  if (what && now != copy.seen) *what = PRINTER_CHANGE_JOB;
  ChangeTable& t = Changes();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Looked up again because the lock was released after the copy, and the handle may have been
  // closed since.
  auto it = t.live.find(change);
  if (it != t.live.end()) it->second->seen = now;
  return Succeed();
}

BOOL FindClosePrinterChangeNotification(CHANGE_HANDLE change) {
  ChangeTable& t = Changes();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.live.erase(change) ? Succeed() : Fail(ERROR_INVALID_HANDLE);
}

uint32_t WaitForPrinterChange(CHANGE_HANDLE change, uint32_t timeout_ms) {
  // The wait compares with the count as of this moment. Re-arming or closing the handle from
  // another thread does not affect a wait already running.
  ChangeObject copy;
  if (!LookupChange(change, &copy)) return WAIT_FAILED;
  const win::Deadline deadline(timeout_ms);
  for (;;) {
    // Looks before testing the time, so a timeout of 0 still reports a change that is already
    // there. Returning does not re-arm: further waits succeed at once until
    // FindNextPrinterChangeNotification stores the new count.
    if (ChangeCount(copy.printer) != copy.seen) return WAIT_OBJECT_0;
    if (timeout_ms == 0 || deadline.Passed()) return WAIT_TIMEOUT;
    win::Sleep(kPollMs);
  }
}

}  // namespace spl
