#include "platform/spooler/job_calls.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/spooler/call_result.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/handle_access.h"
#include "platform/spooler/job_file.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/job_record.h"
#include "platform/spooler/job_runner.h"
#include "platform/spooler/left_files.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/port_turn.h"
#include "platform/spooler/port_writer.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/spooler_log.h"
#include "platform/win/file_util.h"
#include "platform/win/identity.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/root_changes.h"
#include "platform/win/root_lock.h"
#include "platform/win/text.h"

namespace spl {

namespace {

namespace fs = std::filesystem;

// A job's files in the spool folder's "jobs": "<id>.spl" its bytes so far
// (for a packet-stream job its job file), "<id>.job" its printer and
// document (so that any process of the root can cancel it), "<id>.cancel"
// the error its writes answer once cancelled, "<id>.out" the output of a
// packet-stream job's driver.
struct JobFiles {
  fs::path spool, record, cancel;
};

JobFiles FilesOf(uint32_t id) {
  const fs::path dir = JobsDir();
  const std::string base = std::to_string(id);
  return {dir / (base + ".spl"), JobRecordPath(id), dir / (base + ".cancel")};
}

void WriteCancelMark(const JobFiles& files, uint32_t error);
void RemoveFile(const fs::path& p);

}  // namespace

// The jobs of this printer whose writer died in the middle (a program
// killed while it printed) leave the queue with their files when the next
// job starts or the queue is looked at: they would stay spooling for ever
// and keep the printer's status monitor from ending, and the jobs behind
// them from their port.
void ReclaimDeadJobs(const std::u16string& printer) {
  for (const JobRecord& j : JobsOf(printer))
    if ((j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) && JobWriterGone(j.id)) ReclaimJob(j);
}

void ReclaimJob(const JobRecord& j) {
  // Its writer's lock, taken here, shows the writer gone for good; let go
  // at the end, its file goes too.
  std::unique_ptr<win::RootLock> writer;
  if (TakeJobWriterLock(j.id, &writer, nullptr) != win::LockResult::kTaken) return;
  // A record its writer removed while it was asked about was no dead job's:
  // the files it kept stay. (The writer lets its lock go only after it
  // removed the record, so one still there belongs to a writer that died.)
  std::error_code ec;
  if (!fs::exists(JobRecordPath(j.id), ec)) return;
  const JobFiles files = FilesOf(j.id);
  fs::path output = files.spool;
  output.replace_extension(".out");
  for (const fs::path& p : {files.spool, output, files.cancel}) RemoveFile(p);
  RemoveJobRecord(j.id);
  CountChange(j.printer);
}

namespace {

void RemoveFile(const fs::path& p) {
  std::error_code ec;
  if (fs::remove(p, ec)) win::NoteRootChangeOf(p);
}

// Why the last job call of this thread that failed with ERROR_LOCK_FAILED
// failed (JobLockProblem).
thread_local std::string t_lock_problem;

// Ids whose writer's lock another process holds, or that have a record
// already (the counter was reset), are passed over at most this often.
constexpr int kIdsInUse = 64;

// Gives the new job its id, takes its writer's lock and stores its record,
// all under the id counter's lock: a job that gets a later id finds this
// one in the queue at its first look, never before its record is there.
// Identifiers are never reused within a root, so a late cancellation can
// never reach a later job. ERROR_LOCK_FAILED with *why when the writer's
// lock cannot be had; ERROR_WRITE_FAULT when the counter or the record
// cannot be written.
uint32_t EnterJob(JobRecord* about, std::unique_ptr<win::RootLock>* writer, std::string* why) {
  const fs::path counter = JobsDir() / "next-id";
  win::FileLock lock(counter);
  if (!lock.held()) return ERROR_WRITE_FAULT;
  uint32_t id = 1;
  if (std::optional<std::string> text = win::ReadFile(counter)) {
    try {
      id = static_cast<uint32_t>(std::stoul(*text));
    } catch (const std::exception&) {
      id = 1;
    }
  }
  auto next = [](uint32_t n) { return n + 1 == 0 ? 1 : n + 1; };
  if (id == 0) id = 1;
  uint32_t error = ERROR_SUCCESS;
  for (int tries = 0;; ++tries, id = next(id)) {
    std::error_code ec;
    if (fs::exists(JobRecordPath(id), ec) && tries < kIdsInUse) continue;
    const win::LockResult taken = TakeJobWriterLock(id, writer, why);
    if (taken == win::LockResult::kTaken) break;
    if (taken == win::LockResult::kHeld && tries < kIdsInUse) continue;
    if (taken == win::LockResult::kHeld)
      *why = JobWriterLockFile(id).string() + ": another process holds it";
    // The id is spent all the same: the next job tries the next one.
    error = ERROR_LOCK_FAILED;
    break;
  }
  if (!win::Ok(win::WriteFileAtomic(counter, std::to_string(next(id)))) && error == ERROR_SUCCESS)
    error = ERROR_WRITE_FAULT;
  about->id = id;
  if (error == ERROR_SUCCESS && !StoreJob(*about)) error = ERROR_WRITE_FAULT;
  if (error != ERROR_SUCCESS) writer->reset();
  return error;
}

// The error that a cancelled job's writes and its end answer; 0 while it
// runs. A person's cancel is ERROR_OPERATION_ABORTED or ERROR_CANCELLED; a
// job the spooler gave up itself (its driver did not answer) says so with
// ERROR_TIMEOUT.
uint32_t CancelError(const JobFiles& files) {
  // Asked at every write of a job: remembered while nothing in the root changes.
  static win::KnownAbsence none;
  if (none.Absent(files.cancel)) return 0;
  std::optional<std::string> text = win::ReadFile(files.cancel);
  for (uint32_t known : {uint32_t{ERROR_OPERATION_ABORTED}, uint32_t{ERROR_TIMEOUT}})
    if (text && *text == std::to_string(known)) return known;
  return ERROR_CANCELLED;
}

struct Job {
  std::mutex mutex;  // one write at a time, and none after the end
  uint32_t id = 0;
  std::u16string printer;
  std::u16string port;
  std::u16string output_file;
  JobFiles files;
  int fd = -1;
  // A packet-stream job: played through its runner as it is written.
  std::shared_ptr<JobRunner> runner;
  // The output document of a packet-stream job: the record and the cancel
  // mark are that job's, not this document's.
  bool output_only = false;
  // A RAW job on a port a simulated printer serves: its bytes go on to the
  // printer as they come (opened at the first write).
  std::unique_ptr<PortWriter> port_writer;
  bool port_tried = false;
  // The port's turn while the job's bytes go on to the printer on it
  // (port_turn.h); a packet-stream job holds it for its output document.
  std::shared_ptr<PortTurn> turn;
  bool turn_tried = false;
  // Where the job stands with its turn as its record says (JobRecord::turn).
  uint32_t turn_noted = kTurnAwaited;
  // The lock the job's writer holds while the job is in the queue
  // (job_queue.h): let go only once its record is gone.
  std::unique_ptr<win::RootLock> writer;
  bool printed_through = false;  // the printer had the bytes: nothing to deliver
  // The printer took less than the last write gave it, and what it said
  // then, as the job's record keeps it (JobRecord::printerSays).
  bool stalled = false;
  std::u16string printer_says;
  // A write that did not reach the spool file whole (a full disk): the file
  // has a hole, so the job is never delivered or kept.
  bool broken = false;
  uint32_t broken_error = ERROR_WRITE_FAULT;  // what that write answered
  // Why bytes of the job never reached the printer: its port failed or the
  // printer went away (ERROR_DEV_NOT_EXIST), or its writer gave it up
  // (AbortPrinter, ERROR_PRINT_CANCELLED; ERROR_TIMEOUT when the printer
  // took nothing for the port's write time-out). The job takes nothing more
  // and its end answers this.
  uint32_t lost = 0;

  // Closes the spool file and the port; the job takes no more bytes. Its
  // turn goes once it left the queue (EndTurn), so that the job behind it
  // never prints while it still stands there as printing.
  void End() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    port_writer.reset();
  }
  // The port closes, and the next job may have it. A packet-stream job
  // keeps its turn until its driver's output has ended (see EndTurn).
  void LetPortGo() {
    port_writer.reset();
    if (!runner) turn.reset();
  }
  void EndTurn() { turn.reset(); }
};

// The job started on each open handle. Never destroyed: handles may outlive
// static destruction.
struct JobTable {
  std::mutex mutex;
  std::unordered_map<HANDLE, std::shared_ptr<Job>> jobs;
};

JobTable& Jobs() {
  static JobTable* table = new JobTable;
  return *table;
}

std::shared_ptr<Job> FindJob(HANDLE printer) {
  JobTable& t = Jobs();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.jobs.find(printer);
  return it == t.jobs.end() ? nullptr : it->second;
}

std::shared_ptr<Job> TakeJob(HANDLE printer) {
  JobTable& t = Jobs();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.jobs.find(printer);
  if (it == t.jobs.end()) return nullptr;
  std::shared_ptr<Job> job = std::move(it->second);
  t.jobs.erase(it);
  return job;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// The answer to a spool write that failed, from its errno: a full disk (or
// the file-size limit) is named as such.
uint32_t WriteError() {
  return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

// A record's header and data, in one call when the system takes both.
bool WriteRecord(int fd, const std::vector<uint8_t>& head, const uint8_t* data, size_t count) {
  iovec parts[2] = {{const_cast<uint8_t*>(head.data()), head.size()}, {const_cast<uint8_t*>(data), count}};
  ssize_t done;
  do done = ::writev(fd, parts, count ? 2 : 1);
  while (done < 0 && errno == EINTR);
  if (done < 0) return false;
  const size_t d = static_cast<size_t>(done);
  if (d < head.size()) return WriteAll(fd, head.data() + d, head.size() - d) && WriteAll(fd, data, count);
  return WriteAll(fd, data + (d - head.size()), count - (d - head.size()));
}

std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// Keeps a record of a packet-stream job in its job file, then has the
// runner play it; the driver's answer is the call's. Under the job's lock.
BOOL PlayRecord(Job& job, JobFileRecord kind, const uint8_t* data, uint32_t count, uint32_t* written) {
  std::vector<uint8_t> head;
  AppendJobRecordHeader(head, kind, count);
  if (!WriteRecord(job.fd, head, data, count)) {
    const uint32_t error = WriteError();
    // A job file with a hole can never be played again: the job ends here.
    job.broken = true;
    job.broken_error = error;
    job.runner->Cancel();
    WriteCancelMark(job.files, ERROR_OPERATION_ABORTED);
    return Fail(error);
  }
  uint32_t error = ERROR_SUCCESS;
  const BOOL result = job.runner->Play(kind, std::span<const uint8_t>(data, count), written, &error);
  SetLastError(error);
  return result;
}

// Keeps where the job stands with its port's turn in its record, for the
// jobs behind it and for the status monitor: a job prints (its status says
// so) while it holds the turn, and from its start when it needs none.
void NoteTurn(Job& job, uint32_t turn, bool printing) {
  if (job.output_only || job.turn_noted == turn) return;
  job.turn_noted = turn;
  ChangeJob(job.id, [&](JobRecord& r) {
    r.turn = turn;
    if (printing) r.status |= JOB_STATUS_PRINTING;
    else r.status &= ~uint32_t{JOB_STATUS_PRINTING};
  });
}

// A job whose bytes go on to the printer on its port waits for the port's
// turn before the first of them (port_turn.h), after the jobs of its
// printer ahead of it (job_queue.h); the output document of a packet-stream
// job prints in its job's turn, and a document of a thread that lent it a
// turn (PortTurnLoan) in that turn. 0, or why none of the job can reach the
// printer: it was cancelled while it waited, or it gave up waiting
// (ERROR_BUSY). Under the job's lock.
uint32_t TakeTurn(Job& job) {
  job.turn_tried = true;
  if (!job.output_file.empty() || !PortWriter::Serves(job.port)) {
    NoteTurn(job, kTurnDone, true);
    return ERROR_SUCCESS;
  }
  if (job.output_only && (job.turn = PortTurn::HeldBy(job.id))) return ERROR_SUCCESS;
  // A printout whose writer waited for the port itself prints in its turn.
  if ((job.turn = PortTurn::LentHere(job.port))) {
    NoteTurn(job, kTurnHeld, true);
    return ERROR_SUCCESS;
  }
  uint32_t error = ERROR_SUCCESS;
  const std::string holder = "job " + std::to_string(job.id) + " of process " + std::to_string(win::CurrentProcessId());
  std::unique_ptr<JobQueue> queue;
  if (!job.output_only) queue = std::make_unique<JobQueue>(job.printer, job.id);
  std::string why;
  job.turn = PortTurn::Wait(job.port, holder, job.id, [&] { return CancelError(job.files); }, &error, &why,
                            queue ? &queue->turn_queue() : nullptr);
  if (error == ERROR_LOCK_FAILED) t_lock_problem = why;
  NoteTurn(job, job.turn ? kTurnHeld : kTurnDone, job.turn != nullptr);
  return job.turn ? uint32_t{ERROR_SUCCESS} : error;
}

// A job that lets its port go before its end (given up, its printer gone)
// prints no more, and holds nobody up.
void LetTurnGo(Job& job) {
  const bool held = job.turn != nullptr;
  job.LetPortGo();
  if (held && !job.turn) NoteTurn(job, kTurnDone, false);
}

// The printer holds the job for a person: its device ID carries a status
// field only while a fault lasts.
bool PrinterHoldsJob(PortWriter& writer) {
  std::string id;
  return writer.DeviceId(&id) && id.find("VSTATUS:") != std::string::npos;
}

// Tells the writers waiting for the port that the job moves on: the
// printer took bytes of it, or holds it for a person (asked at most as
// often as the waiters are told).
void NoteProgress(Job& job, uint32_t taken) {
  if (!job.turn || !job.port_writer) return;
  if (taken > 0 || (job.turn->ProgressDue() && PrinterHoldsJob(*job.port_writer))) job.turn->Progress();
}

// A write or a page mark: a record of a packet-stream job, played by its
// runner; in a RAW job the bytes go to its spool file and page marks do
// nothing.
// Keeps what the printer says of the job in its record, for every process
// of the root to see; written only when it changes.
void NotePrinterSays(Job& job, const std::u16string& says) {
  if (says == job.printer_says) return;
  job.printer_says = says;
  ChangeJob(job.id, [&](JobRecord& r) { r.printerSays = says; });
}

BOOL AddToJob(HANDLE printer, JobFileRecord kind, const uint8_t* data, uint32_t count, uint32_t* written,
              const char* call) {
  if (uint32_t e = TakeFault(call)) return Fail(e);
  try {
    std::u16string name;
    if (!HandlePrinterName(printer, &name)) return Fail(ERROR_INVALID_HANDLE);
    if (!written || (count != 0 && !data)) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<Job> job = FindJob(printer);
    if (!job) return Fail(ERROR_SPL_NO_STARTDOC);
    // Every write is a tick of the job's process: the locks it holds (its
    // writer's, its port's turn) take back a file removed under them.
    win::RootLock::KeepAll();
    std::lock_guard<std::mutex> lock(job->mutex);
    if (job->fd < 0) return Fail(ERROR_SPL_NO_STARTDOC);
    if (uint32_t e = CancelError(job->files)) {
      if (job->runner) job->runner->Cancel();
      return Fail(e);
    }
    if (job->lost) return Fail(job->lost == ERROR_PRINT_CANCELLED ? uint32_t{ERROR_OPERATION_ABORTED} : job->lost);
    if (!job->turn_tried && (job->runner || kind == JobFileRecord::Block)) {
      if (const uint32_t e = TakeTurn(*job)) {
        // A cancel is the job's cancel mark; giving up, or a turn that
        // cannot be had, is kept as its end.
        if (e == ERROR_BUSY || e == ERROR_LOCK_FAILED) job->lost = e;
        if (job->runner) job->runner->Cancel();
        return Fail(e);
      }
    }
    if (job->runner) return PlayRecord(*job, kind, data, count, written);
    if (kind != JobFileRecord::Block) return Succeed();
    if (!job->port_tried && job->output_file.empty()) {
      job->port_tried = true;
      job->port_writer = PortWriter::Open(job->port);
      job->printed_through = job->port_writer != nullptr;
    }
    // What the printer took, and only that, is the job's so far: the
    // writer hands the rest again.
    uint32_t taken = count;
    if (job->port_writer && !job->port_writer->Write(data, count, &taken)) {
      // The printer has part of the job and will never get the rest.
      job->lost = ERROR_DEV_NOT_EXIST;
      LetTurnGo(*job);
      return Fail(job->lost);
    }
    NoteProgress(*job, taken);
    if (!WriteAll(job->fd, data, taken)) {
      job->broken = true;
      job->broken_error = WriteError();
      return Fail(job->broken_error);
    }
    if (job->port_writer) {
      job->stalled = taken < count;
      if (!job->stalled) NotePrinterSays(*job, {});
    }
    *written = taken;
    return Succeed();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

void WriteCancelMark(const JobFiles& files, uint32_t error) {
  if (CancelError(files) == 0) win::WriteFileAtomic(files.cancel, std::to_string(error));
}

bool KeepsPrintedJobs(std::u16string_view printer) {
  PrinterRecord record;
  if (FindPrinter(printer, &record) != ERROR_SUCCESS) return false;
  const PrinterValue* v = record.FindValue(u"KeepPrintedJobs");
  if (!v) return false;
  if (v->type == REG_DWORD) return v->data.size() == 4 && v->data[0] == 1 && !v->data[1] && !v->data[2] && !v->data[3];
  return v->type == REG_SZ && v->data.size() >= 2 && v->data[0] == '1' && v->data[1] == 0 &&
         (v->data.size() == 2 || (v->data.size() >= 4 && v->data[2] == 0 && v->data[3] == 0));
}

}  // namespace

uint32_t StartDocPrinterW(HANDLE printer, uint32_t level, const uint8_t* doc_info) {
  t_lock_problem.clear();
  if (uint32_t e = TakeFault("StartDocPrinterW")) return Fail(e);
  try {
    std::u16string name;
    uint32_t access = 0;
    if (!HandlePrinterName(printer, &name, &access)) return Fail(ERROR_INVALID_HANDLE);
    if (!(access & PRINTER_ACCESS_USE)) return Fail(ERROR_ACCESS_DENIED);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    if (!doc_info) return Fail(ERROR_INVALID_PARAMETER);
    const auto* info = reinterpret_cast<const DOC_INFO_1W*>(doc_info);
    const bool stream = info->pDatatype && win::EqualsNoCase(std::u16string_view(info->pDatatype), kKernelStreamDatatype);
    if (info->pDatatype && !stream && !win::EqualsNoCase(std::u16string_view(info->pDatatype), u"RAW"))
      return Fail(ERROR_INVALID_DATATYPE);
    PrinterRecord record;
    if (uint32_t e = FindPrinter(name, &record))
      return Fail(e == ERROR_INVALID_PRINTER_NAME ? ERROR_INVALID_HANDLE : e);
    ReclaimDeadJobs(name);
    ReclaimLeftFiles();
    auto job = std::make_shared<Job>();
    job->port = record.port;
    job->output_file = Text(info->pOutputFile);
    if (job->output_file.empty() && IsFilePort(job->port)) return Fail(ERROR_INVALID_PARAMETER);
    if (!job->output_file.empty() && OutputFilePath(job->output_file).empty()) return Fail(ERROR_INVALID_PARAMETER);

    JobTable& t = Jobs();
    std::unique_lock<std::mutex> lock(t.mutex);
    if (t.jobs.count(printer)) return Fail(ERROR_INVALID_PRINTER_STATE);
    JobRecord about;
    about.printer = name;
    about.document = Text(info->pDocName);
    about.machine = u"\\\\" + win::ComputerName();
    about.user = win::UserName();
    about.submitted = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
    // A job whose bytes go on to a printer that serves its port takes the
    // port's turn in its queue's order and prints once it holds it; any
    // other goes to its port or file as it spools.
    const bool queued = job->output_file.empty() && PortWriter::Serves(job->port);
    about.turn = job->turn_noted = queued ? kTurnAwaited : kTurnDone;
    about.status = JOB_STATUS_SPOOLING | (queued ? 0u : uint32_t{JOB_STATUS_PRINTING});
    about.process = win::CurrentProcessId();
    if (stream) about.datatype = kKernelStreamDatatype;
    // The writer's lock is held before the record is there to be seen.
    std::string why;
    if (const uint32_t e = EnterJob(&about, &job->writer, &why)) {
      if (e == ERROR_LOCK_FAILED) {
        t_lock_problem = "the lock of job " + std::to_string(about.id) + "'s writer: " + why;
        LogJobEvent(about.id, "the job cannot be started: the lock of its writer cannot be taken: " + why);
      }
      return Fail(e);
    }
    job->id = about.id;
    job->files = FilesOf(job->id);
    job->fd = ::open(job->files.spool.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const std::vector<uint8_t> header = JobFileHeader();
    if (job->fd < 0 || (stream && !WriteAll(job->fd, header.data(), header.size()))) {
      job->End();
      RemoveFile(job->files.spool);
      RemoveFile(job->files.record);
      return Fail(ERROR_WRITE_FAULT);
    }
    job->printer = name;
    // A packet-stream job's driver starts its own output document on the
    // printer, so the table is not held while the runner starts; the job's
    // own lock keeps its writes out until it has.
    std::unique_lock<std::mutex> starting(job->mutex);
    t.jobs.emplace(printer, job);
    lock.unlock();
    if (stream) {
      uint32_t error = ERROR_SUCCESS;
      job->runner = JobRunner::Start(name, job->id, job->output_file, &error);
      if (!job->runner) {
        starting.unlock();
        DropJobOfHandle(printer);
        return Fail(error);
      }
    }
    CountChange(name);
    SetLastError(ERROR_SUCCESS);
    return job->id;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::exception&) {
    return Fail(ERROR_WRITE_FAULT);
  }
}

BOOL WritePrinter(HANDLE printer, const void* data, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  return AddToJob(printer, JobFileRecord::Block, static_cast<const uint8_t*>(data), count, written, "WritePrinter");
}

BOOL ReadPrinter(HANDLE printer, void* buffer, uint32_t size, uint32_t* read) {
  if (read) *read = 0;
  try {
    std::u16string name;
    if (!HandlePrinterName(printer, &name)) return Fail(ERROR_INVALID_HANDLE);
    if (!read || (size != 0 && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<Job> job = FindJob(printer);
    if (!job) return Fail(ERROR_SPL_NO_STARTDOC);
    std::lock_guard<std::mutex> lock(job->mutex);
    std::string id;
    if (!job->port_writer) return Fail(ERROR_NOT_SUPPORTED);
    if (!job->port_writer->DeviceId(&id)) return Fail(ERROR_READ_FAULT);
    // Asked while it holds the job, the printer's status says why.
    if (job->stalled) NotePrinterSays(*job, StatusCondition(id));
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(id.size(), size));
    if (n) std::memcpy(buffer, id.data(), n);
    *read = n;
    return Succeed();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL EndDocPrinter(HANDLE printer) {
  if (uint32_t e = TakeFault("EndDocPrinter")) return Fail(e);
  try {
    std::u16string name;
    if (!HandlePrinterName(printer, &name)) return Fail(ERROR_INVALID_HANDLE);
    std::shared_ptr<Job> job = TakeJob(printer);
    if (!job) return Fail(ERROR_SPL_NO_STARTDOC);
    std::lock_guard<std::mutex> lock(job->mutex);
    job->End();
    uint32_t error = ERROR_SUCCESS;
    bool keep = false;
    const uint32_t cancel = CancelError(job->files);
    const bool cancelled = job->broken || cancel != 0 || job->lost != 0;
    if (job->runner) {
      if (cancelled) job->runner->Cancel();
      // The runner's driver delivered the output; its error is the job's.
      error = job->runner->Finish();
      // Only a job that printed whole is kept: no one lists or plays a
      // failed one again, so its file would only fill the disk.
      keep = !cancelled && error == ERROR_SUCCESS && KeepsPrintedJobs(job->printer);
    } else if (!cancelled && !job->printed_through) {
      error = DeliverJob(job->port, job->output_file, job->id, job->files.spool);
    }
    // A job that did not print is not kept either: with its record gone no
    // one could list it, play it or remove it.
    if (!keep) RemoveFile(job->files.spool);
    // A job that did not print whole never ends as a success: its end says
    // what stopped it.
    if (job->broken)
      error = job->broken_error;
    else if (cancel != 0)
      error = cancel;
    else if (job->lost != 0)
      error = job->lost;
    if (!job->output_only) {
      RemoveFile(job->files.record);
      RemoveFile(job->files.cancel);
    }
    job->writer.reset();
    job->EndTurn();
    CountChange(job->printer);
    return error == ERROR_SUCCESS ? Succeed() : Fail(error);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL AbortPrinter(HANDLE printer) { return AbortPrinterWithError(printer, ERROR_PRINT_CANCELLED); }

BOOL AbortPrinterWithError(HANDLE printer, uint32_t error) {
  try {
    std::u16string name;
    if (!HandlePrinterName(printer, &name)) return Fail(ERROR_INVALID_HANDLE);
    if (error == ERROR_SUCCESS) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<Job> job = FindJob(printer);
    if (!job) return Fail(ERROR_SPL_NO_STARTDOC);
    std::lock_guard<std::mutex> lock(job->mutex);
    if (job->fd < 0) return Fail(ERROR_SPL_NO_STARTDOC);
    // The first cause holds: a later abort of the same job tells nothing new.
    if (job->lost == 0) job->lost = error;
    if (job->runner) job->runner->Cancel();
    // The printer is let go at once: it gets nothing more of this job.
    LetTurnGo(*job);
    return Succeed();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL SetJobW(HANDLE printer, uint32_t job_id, uint32_t level, const uint8_t* job, uint32_t command) {
  if (uint32_t e = TakeFault("SetJobW")) return Fail(e);
  try {
    std::u16string name;
    if (!HandlePrinterName(printer, &name)) return Fail(ERROR_INVALID_HANDLE);
    if (level != 0 && level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (level == 2 && !job) return Fail(ERROR_INVALID_PARAMETER);
    if (level == 0 && command == 0) return Fail(ERROR_INVALID_PARAMETER);
    if (command != 0 && command != JOB_CONTROL_PAUSE && command != JOB_CONTROL_RESUME &&
        command != JOB_CONTROL_CANCEL && command != JOB_CONTROL_DELETE)
      return Fail(ERROR_INVALID_PARAMETER);
    if (job_id == 0) return Fail(ERROR_INVALID_PARAMETER);
    JobRecord stored;
    if (!LoadJob(job_id, &stored) || !win::EqualsNoCase(stored.printer, name)) return Fail(ERROR_INVALID_PARAMETER);
    const JobFiles files = FilesOf(job_id);
    if (command == JOB_CONTROL_CANCEL || command == JOB_CONTROL_DELETE) {
      const uint32_t error = command == JOB_CONTROL_CANCEL ? ERROR_OPERATION_ABORTED : ERROR_CANCELLED;
      if (CancelError(files) == 0 && !win::Ok(win::WriteFileAtomic(files.cancel, std::to_string(error))))
        return Fail(ERROR_WRITE_FAULT);
      CancelJobRunner(job_id);
    }
    const auto* info = level == 2 ? reinterpret_cast<const JOB_INFO_2W*>(job) : nullptr;
    const bool changed = ChangeJob(job_id, [&](JobRecord& r) {
      if (info && info->pStatus) r.statusText = info->pStatus;
      if (info && info->pParameters) r.parameters = info->pParameters;
      if (command == JOB_CONTROL_PAUSE) r.status |= JOB_STATUS_PAUSED;
      if (command == JOB_CONTROL_RESUME) r.status &= ~uint32_t{JOB_STATUS_PAUSED};
      if (command == JOB_CONTROL_CANCEL || command == JOB_CONTROL_DELETE) r.status |= JOB_STATUS_DELETING;
    });
    // A job delivered meanwhile can no longer be changed; its cancellation
    // above came too late to matter.
    if (!changed) return Fail(ERROR_INVALID_PARAMETER);
    return Succeed();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::exception&) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
}

void DropJobOfHandle(HANDLE printer) {
  try {
    std::shared_ptr<Job> job = TakeJob(printer);
    if (!job) return;
    std::lock_guard<std::mutex> lock(job->mutex);
    job->End();
    if (job->runner) {
      job->runner->Cancel();
      job->runner->Join(kRunnerAnswerMs);
    }
    RemoveFile(job->files.spool);
    if (!job->output_only) {
      RemoveFile(job->files.record);
      RemoveFile(job->files.cancel);
    }
    job->writer.reset();
    job->EndTurn();
    CountChange(job->printer);
  } catch (const std::exception&) {
    // Nothing is left to undo: the handle goes either way.
  }
}

}  // namespace spl

namespace spl {

BOOL StartPagePrinter(HANDLE printer) {
  uint32_t written = 0;
  return AddToJob(printer, JobFileRecord::StartPage, nullptr, 0, &written, "StartPagePrinter");
}

BOOL EndPagePrinter(HANDLE printer) {
  uint32_t written = 0;
  return AddToJob(printer, JobFileRecord::EndPage, nullptr, 0, &written, "EndPagePrinter");
}

std::filesystem::path JobSpoolFile(uint32_t job_id) { return FilesOf(job_id).spool; }

uint32_t JobOnHandle(HANDLE printer) {
  try {
    std::shared_ptr<Job> job = FindJob(printer);
    return job && !job->output_only ? job->id : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

void MarkJobCancelled(uint32_t job_id, uint32_t error) {
  try {
    WriteCancelMark(FilesOf(job_id), error);
    ChangeJob(job_id, [](JobRecord& r) { r.status |= JOB_STATUS_DELETING; });
  } catch (const std::exception&) {
    // The runner is cancelled either way; only the mark for other processes is lost.
  }
}

std::string JobLockProblem() { return t_lock_problem; }

std::u16string PrinterSaysOfJob(uint32_t job_id) {
  try {
    JobRecord record;
    return LoadJob(job_id, &record) ? record.printerSays : std::u16string();
  } catch (const std::exception&) {
    return {};
  }
}

uint32_t StartOutputDocument(HANDLE printer, uint32_t job_id, const std::u16string& output_file) {
  try {
    std::u16string name;
    if (!HandlePrinterName(printer, &name)) return ERROR_INVALID_HANDLE;
    PrinterRecord record;
    if (uint32_t e = FindPrinter(name, &record)) return e;
    auto job = std::make_shared<Job>();
    job->id = job_id;
    job->printer = name;
    job->port = record.port;
    job->output_file = output_file;
    job->output_only = true;
    job->files = FilesOf(job_id);
    job->files.spool.replace_extension(".out");
    JobTable& t = Jobs();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.jobs.count(printer)) return ERROR_INVALID_PRINTER_STATE;
    RemoveFile(job->files.spool);  // left by an earlier run that could not deliver it
    job->fd = ::open(job->files.spool.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (job->fd < 0) return ERROR_WRITE_FAULT;
    t.jobs.emplace(printer, job);
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace spl
