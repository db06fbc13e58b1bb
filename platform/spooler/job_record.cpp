/*
 * Keeps spooled jobs as JSON files, one per job id, along with small counter files that tell other
 * processes when something changed. A record goes through ToJson on its way to disk and through
 * FromJson on its way back, and both cut long texts. ChangeJob is the read-modify-write path: it
 * holds the record's file lock, stores the result and then counts the change. StoreJob and
 * RemoveJobRecord count nothing themselves, so their callers have to call CountChange for waiting
 * readers to notice.
 */
#include "platform/spooler/job_record.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "platform/spooler/json_table.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace spl {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// With 300 units and a pair at indexes 254 and 255, the resize keeps the pair's first half, which
// has no valid UTF-8 form; dropping it leaves 254.
std::u16string Cut(std::u16string s) {
  if (s.size() > kMaxJobText) s.resize(kMaxJobText);
  // A cut never leaves half of a surrogate pair.
  if (!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF) s.pop_back();
  return s;
}

json ToJson(const JobRecord& j) {
  return {{"printer", win::ToUtf8(j.printer)},
          {"document", win::ToUtf8(Cut(j.document))},
          {"machine", win::ToUtf8(j.machine)},
          {"user", win::ToUtf8(j.user)},
          {"datatype", win::ToUtf8(j.datatype)},
          {"statusText", win::ToUtf8(Cut(j.statusText))},
          {"parameters", win::ToUtf8(Cut(j.parameters))},
          {"submitted", j.submitted},
          {"status", j.status},
          {"totalPages", j.totalPages},
          {"pagesPrinted", j.pagesPrinted},
          {"printerSays", win::ToUtf8(Cut(j.printerSays))},
          {"process", j.process},
          {"turn", j.turn}};
}

// The id comes from the caller, since the JSON does not hold it. The printer is the one required
// field, because JobsOf matches records by it.
bool FromJson(const json& in, uint32_t id, JobRecord* j) {
  if (!in.is_object() || !table::Text(in, "printer", &j->printer)) return false;
  j->id = id;
  // Fields that a record of an older writer lacks keep their defaults.
  table::Text(in, "document", &j->document);
  table::Text(in, "machine", &j->machine);
  table::Text(in, "user", &j->user);
  table::Text(in, "datatype", &j->datatype);
  table::Text(in, "statusText", &j->statusText);
  table::Text(in, "parameters", &j->parameters);
  table::Text(in, "printerSays", &j->printerSays);
  table::Uint32(in, "status", &j->status);
  table::Uint32(in, "totalPages", &j->totalPages);
  table::Uint32(in, "pagesPrinted", &j->pagesPrinted);
  table::Uint32(in, "process", &j->process);
  table::Uint32(in, "turn", &j->turn);
  // A negative number or a string here is ignored, so submitted stays 0.
  auto it = in.find("submitted");
  if (it != in.end() && it->is_number_unsigned()) j->submitted = it->get<uint64_t>();
  for (std::u16string* s : {&j->document, &j->statusText, &j->parameters, &j->printerSays}) *s = Cut(std::move(*s));
  return true;
}

// Folding gives names that differ in case the same counter, in line with the caseless match in
// JobsOf. Hashed names have 16 hex digits, so none can clash with "all".
fs::path ChangesPath(std::u16string_view printer) {
  const fs::path dir = win::SpoolDir() / "changes";
  win::MakePrivateDirs(dir);
  if (printer.empty()) return dir / "all";
  // FNV-1a of the folded name: the printer's own counter.
  uint64_t hash = 14695981039346656037ull;
  for (char16_t c : win::Fold(printer)) hash = (hash ^ c) * 1099511628211ull;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return dir / name;
}

uint64_t ReadCount(const fs::path& p) {
  std::optional<std::string> text = win::ReadFile(p);
  if (!text) return 0;
  try {
    return std::stoull(*text);
  } catch (const std::exception&) {
    return 0;
  }
}

// The lock makes the read and the write one step: two processes that both read 7 would otherwise
// both write 8 and lose a change. A missing or unreadable count starts again at 1.
void Bump(const fs::path& p) {
  win::FileLock lock(p);
  if (!lock.held()) return;
  win::WriteFileAtomic(p, std::to_string(ReadCount(p) + 1));
}

}  // namespace

fs::path JobsDir() {
  fs::path dir = win::SpoolDir() / "jobs";
  win::MakePrivateDirs(dir);
  return dir;
}

fs::path JobRecordPath(uint32_t id) { return JobsDir() / (std::to_string(id) + ".job"); }

bool StoreJob(const JobRecord& job) {
  return win::Ok(win::WriteFileAtomic(JobRecordPath(job.id), ToJson(job).dump() + "\n"));
}

bool LoadJob(uint32_t id, JobRecord* job) {
  std::optional<std::string> text = win::ReadFile(JobRecordPath(id));
  if (!text) return false;
  // With exceptions off, malformed text parses to a discarded value, which FromJson turns down as
  // no object.
  return FromJson(json::parse(*text, nullptr, false), id, job);
}

bool ChangeJob(uint32_t id, const std::function<void(JobRecord&)>& change) {
  const fs::path path = JobRecordPath(id);
  win::FileLock lock(path);
  if (!lock.held()) return false;
  JobRecord job;
  if (!LoadJob(id, &job)) return false;
  // The callback must leave the id alone, since StoreJob picks the file by it.
  change(job);
  // A job delivered meanwhile stays gone.
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  if (!StoreJob(job)) return false;
  // Counted after the store, so a reader that sees the new count also finds the new record.
  CountChange(job.printer);
  return true;
}

std::vector<JobRecord> JobsOf(std::u16string_view printer, uint32_t below) {
  std::vector<JobRecord> jobs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(JobsDir(), ec)) {
    if (e.path().extension() != ".job") continue;
    const std::string stem = e.path().stem().string();
    // Ten digits are enough for 4294967295 and keep stoull from overflowing; the next check drops
    // larger values such as 9999999999.
    if (stem.empty() || stem.size() > 10 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
    const unsigned long long id = std::stoull(stem);
    if (id == 0 || id > UINT32_MAX || (below != 0 && id >= below)) continue;
    JobRecord job;
    if (!LoadJob(static_cast<uint32_t>(id), &job)) continue;
    if (!printer.empty() && !win::EqualsNoCase(job.printer, printer)) continue;
    jobs.push_back(std::move(job));
  }
  // Directory order is unspecified, and JobQueue takes the first entry as the job that goes first.
  // Comparing ids as numbers puts 9 before 10, which file names would not.
  std::sort(jobs.begin(), jobs.end(), [](const JobRecord& a, const JobRecord& b) { return a.id < b.id; });
  return jobs;
}

void RemoveJobRecord(uint32_t id) {
  std::error_code ec;
  fs::remove(JobRecordPath(id), ec);
}

void CountChange(std::u16string_view printer) {
  Bump(ChangesPath(printer));
  Bump(ChangesPath({}));
}

// A printer with no counter file yet reads as 0.
uint64_t ChangeCount(std::u16string_view printer) { return ReadCount(ChangesPath(printer)); }

}  // namespace spl
