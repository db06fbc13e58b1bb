#include "platform/spooler/job_runner.h"
#include "platform/spooler/user_mode_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/spooler/handle_access.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/spooler_log.h"
#include "platform/win/clock.h"
#include "platform/win/module.h"
#include "platform/win/text.h"

namespace spl {

namespace {

// A wait on the platform clock is checked at least this often in real time,
// so that a test that advances the clock is seen.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

// Every runner of the process until its thread is joined.
struct Runners {
  std::mutex mutex;
  std::vector<std::shared_ptr<JobRunner>> all;
};

Runners& AllRunners() {
  static Runners* runners = new Runners;  // used until the very end
  return *runners;
}

// The stand-in's end: the runners still there are cancelled (their drivers
// abort and close their jobs) and joined; no thread is killed, and none is
// left running into a library being unloaded. It runs at exit before the
// destructors of what the runners' drivers had made when it was
// registered, so each runner that starts registers it anew.
void EndAllRunners() {
  std::vector<std::shared_ptr<JobRunner>> left;
  {
    Runners& r = AllRunners();
    std::lock_guard<std::mutex> hold(r.mutex);
    left = r.all;
  }
  for (auto& r : left) {
    r->Cancel();
    while (!r->Join(kRunnerAnswerMs)) LogJobEvent(r->job_id(), "the user-mode driver holds the job at the end");
  }
}

void Forget(const JobRunner* runner) {
  Runners& r = AllRunners();
  std::lock_guard<std::mutex> hold(r.mutex);
  std::erase_if(r.all, [&](const std::shared_ptr<JobRunner>& p) { return p.get() == runner; });
}

}  // namespace

JobRunner::JobRunner(std::u16string printer, uint32_t job_id, std::u16string output_file)
    : printer_(std::move(printer)), job_id_(job_id), output_file_(std::move(output_file)) {}

JobRunner::~JobRunner() {
  // Only a runner whose thread has ended is ever destroyed (the table holds
  // the others until the stand-in's end joins them).
  if (thread_.joinable()) thread_.detach();
}

std::shared_ptr<JobRunner> JobRunner::Start(const std::u16string& printer, uint32_t job_id,
                                            const std::u16string& output_file, uint32_t* error) {
  std::shared_ptr<JobRunner> runner(new JobRunner(printer, job_id, output_file));
  {
    Runners& r = AllRunners();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.all.push_back(runner);
  }
  try {
    runner->thread_ = std::thread([raw = runner.get()] { raw->Run(); });
  } catch (const std::exception&) {
    Forget(runner.get());
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(runner->mutex_);
  if (!runner->WaitFor(lock, kRunnerAnswerMs, [&] { return runner->set_up_; })) {
    LogJobEvent(job_id, "the user-mode driver did not start the job within 10 minutes; the job is cancelled");
    runner->cancel_ = true;
    runner->changed_.notify_all();
    *error = ERROR_TIMEOUT;
    return nullptr;  // the thread goes on to its end; the stand-in's end joins it
  }
  if (runner->setup_error_ != 0) {
    *error = runner->setup_error_;
    lock.unlock();
    runner->Join(kRunnerAnswerMs);
    return nullptr;
  }
  std::atexit(EndAllRunners);
  *error = ERROR_SUCCESS;
  return runner;
}

template <class Done>
bool JobRunner::WaitFor(std::unique_lock<std::mutex>& lock, uint32_t ms, Done done) {
  const win::Deadline deadline(ms);
  while (!done()) {
    if (deadline.Passed()) return false;
    changed_.wait_for(lock, std::min<std::chrono::milliseconds>(kWaitSlice,
                                                                 std::chrono::milliseconds(deadline.LeftMs() + 1)));
  }
  return true;
}

bool JobRunner::Join(uint32_t ms) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!WaitFor(lock, ms, [&] { return done_; })) return false;
  }
  {
    std::lock_guard<std::mutex> hold(join_mutex_);
    if (thread_.joinable()) thread_.join();
  }
  Forget(this);
  return true;
}

BOOL JobRunner::Play(JobFileRecord kind, std::span<const uint8_t> data, uint32_t* written, uint32_t* error) {
  *written = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  if (cancel_ || done_ || end_requested_) {
    *error = ERROR_OPERATION_ABORTED;
    return 0;
  }
  try {
    block_.assign(data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  kind_ = kind;
  requested_ = true;
  answered_ = false;
  changed_.notify_all();
  if (!WaitFor(lock, kRunnerAnswerMs, [&] { return answered_ || done_; })) {
    cancel_ = true;
    changed_.notify_all();
    lock.unlock();
    LogJobEvent(job_id_, "the user-mode driver did not answer a write within 10 minutes; the job is cancelled");
    MarkJobCancelled(job_id_, ERROR_TIMEOUT);
    *error = ERROR_TIMEOUT;
    return 0;
  }
  if (!answered_) {  // cancelled while it waited
    *error = ERROR_OPERATION_ABORTED;
    return 0;
  }
  *written = written_;
  *error = result_ ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  return result_;
}

uint32_t JobRunner::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    end_requested_ = true;
    changed_.notify_all();
  }
  if (!Join(kRunnerAnswerMs)) {
    LogJobEvent(job_id_, "the user-mode driver did not end the job within 10 minutes; the job is cancelled");
    Cancel();
    MarkJobCancelled(job_id_, ERROR_TIMEOUT);
    return ERROR_TIMEOUT;
  }
  return end_error_;
}

void JobRunner::Cancel() {
  std::lock_guard<std::mutex> hold(mutex_);
  cancel_ = true;
  changed_.notify_all();
}

void JobRunner::Run() {
  const uint32_t error = SetUp();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    set_up_ = true;
    setup_error_ = error;
    changed_.notify_all();
  }
  bool cancelled = error != 0;
  while (!cancelled) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The runner waits for its writer as long as the job is open: a job
    // stays spooling until its document ends, is cancelled, or its handle
    // is closed, and each of those wakes it.
    changed_.wait(lock, [&] { return requested_ || end_requested_ || cancel_; });
    if (cancel_) {
      cancelled = true;
      break;
    }
    if (!requested_) break;  // the document ended
    const JobFileRecord kind = kind_;
    lock.unlock();
    uint32_t written = 0;
    BOOL result = 0;
    try {
      result = kind == JobFileRecord::Block ? hooks_.write(job_, block_.data(), uint32_t(block_.size()), &written)
                                            : PlayOne(kind);
    } catch (...) {
      result = 0;
    }
    lock.lock();
    requested_ = false;
    result_ = result;
    written_ = written;
    answered_ = true;
    changed_.notify_all();
  }
  const uint32_t end_error = TearDown(cancelled);
  std::lock_guard<std::mutex> hold(mutex_);
  end_error_ = end_error;
  done_ = true;
  changed_.notify_all();
}

BOOL JobRunner::PlayOne(JobFileRecord kind) {
  return kind == JobFileRecord::StartPage ? hooks_.start_page(job_) : hooks_.end_page(job_);
}

uint32_t JobRunner::SetUp() {
  try {
    PrinterRecord record;
    if (FindPrinter(printer_, &record) != ERROR_SUCCESS) return ERROR_INVALID_PRINTER_NAME;
    const std::u16string name = UserModeDriverName(record);
    if (name.empty()) {
      LogJobEvent(job_id_, "the printer names no user-mode driver of the printer-driver directory");
      return ERROR_UNKNOWN_PRINTER_DRIVER;
    }
    if (!win::Ok(win::Module::Load(name, &module_))) {
      module_ = nullptr;
      LogJobEvent(job_id_, "the user-mode driver \"" + win::ToUtf8(name) + "\" cannot be loaded");
      return ERROR_UNKNOWN_PRINTER_DRIVER;
    }
    auto hook = [&](const char* entry, auto* fn) {
      *fn = reinterpret_cast<std::remove_reference_t<decltype(*fn)>>(module_->Symbol(entry));
      return *fn != nullptr;
    };
    if (!hook("DrvSplStartDoc", &hooks_.start_doc) || !hook("DrvSplStartPage", &hooks_.start_page) ||
        !hook("DrvSplEndPage", &hooks_.end_page) || !hook("DrvSplEndDoc", &hooks_.end_doc) ||
        !hook("DrvSplAbort", &hooks_.abort) || !hook("DrvSplClose", &hooks_.close) ||
        !hook("DrvSplWritePrinter", &hooks_.write)) {
      LogJobEvent(job_id_, "the user-mode driver \"" + win::ToUtf8(name) + "\" lacks a spooler hook");
      return ERROR_UNKNOWN_PRINTER_DRIVER;
    }
    if (!OpenPrinterW(printer_.c_str(), &output_, nullptr)) {
      output_ = nullptr;
      return GetLastError();
    }
    if (const uint32_t e = StartOutputDocument(output_, job_id_, output_file_)) return e;
    job_ = hooks_.start_doc(output_, job_id_);
    if (!job_) {
      LogJobEvent(job_id_, "the user-mode driver refused the job");
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_SUCCESS;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t JobRunner::TearDown(bool cancelled) {
  uint32_t error = cancelled ? uint32_t{ERROR_OPERATION_ABORTED} : uint32_t{ERROR_SUCCESS};
  try {
    if (job_) {
      if (cancelled)
        hooks_.abort(job_);
      else
        hooks_.end_doc(job_);
      hooks_.close(job_);
      job_ = nullptr;
    }
  } catch (...) {
    error = ERROR_WRITE_FAULT;
  }
  if (output_) {
    // Closing a printer whose document has not ended drops the document.
    if (!cancelled && !EndDocPrinter(output_)) error = GetLastError();
    ClosePrinter(output_);
    output_ = nullptr;
  }
  if (module_) win::Module::Free(module_);
  module_ = nullptr;
  return error;
}

void CancelJobRunner(uint32_t job_id) {
  Runners& r = AllRunners();
  std::lock_guard<std::mutex> hold(r.mutex);
  for (auto& runner : r.all)
    if (runner->job_id() == job_id) runner->Cancel();
}

}  // namespace spl
