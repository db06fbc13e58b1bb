#pragma once
// The runner of a job of the kernel module's packet stream: a thread of its
// own that loads the printer's user-mode driver (the module the printer
// data value "SPLUserModePrinterDriver" names, from the printer-driver
// directory only), opens the printer, starts the job's RAW output document
// and plays the job through the driver's spooler hooks. Internal to the
// spooler library.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/spooler/job_file.h"
#include "platform/spooler/spooler_types.h"
#include "shim/spooler_hooks.h"

namespace win {
class Module;
}

namespace spl {

// How long a writer waits for the driver's answer to one of its writes,
// and for the end of its document.
inline constexpr uint32_t kRunnerAnswerMs = 10 * 60 * 1000;

class JobRunner {
 public:
  // Starts the runner and waits until the driver has its job
  // (DrvSplStartDoc). Null on failure, with the spooler's error value.
  static std::shared_ptr<JobRunner> Start(const std::u16string& printer, uint32_t job_id,
                                          const std::u16string& output_file, uint32_t* error);
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Plays one record and answers the driver's result for it (the answer of
  // DrvSplWritePrinter, DrvSplStartPage or DrvSplEndPage), with *written
  // from the driver. A cancelled job answers FALSE with
  // ERROR_OPERATION_ABORTED; a driver that does not answer within
  // kRunnerAnswerMs cancels the job and answers FALSE with ERROR_TIMEOUT.
  BOOL Play(JobFileRecord kind, std::span<const uint8_t> data, uint32_t* written, uint32_t* error);
  // Ends the document (DrvSplEndDoc, DrvSplClose, the output document ended
  // and handed to the port) and waits for the thread. The spooler's error
  // value of the delivery: ERROR_OPERATION_ABORTED for a cancelled job.
  uint32_t Finish();
  // Cancels the job: between two records the driver's DrvSplAbort, then
  // DrvSplClose, and the output document is dropped. Returns at once.
  void Cancel();
  // Waits for the thread to end, at most ms on the platform clock, and
  // joins it; false when it has not ended.
  bool Join(uint32_t ms);

  uint32_t job_id() const { return job_id_; }

 private:
  JobRunner(std::u16string printer, uint32_t job_id, std::u16string output_file);
  void Run();
  uint32_t SetUp();
  BOOL PlayOne(JobFileRecord kind);
  uint32_t TearDown(bool cancelled);
  // Waits under the lock until done() or the deadline; false on time-out.
  template <class Done>
  bool WaitFor(std::unique_lock<std::mutex>& lock, uint32_t ms, Done done);

  const std::u16string printer_;
  const uint32_t job_id_;
  const std::u16string output_file_;

  // Touched by the runner's thread only.
  win::Module* module_ = nullptr;
  HANDLE output_ = nullptr;
  SplJob job_ = nullptr;
  struct Hooks {
    DrvSplStartDocFn start_doc;
    DrvSplStartPageFn start_page;
    DrvSplEndPageFn end_page;
    DrvSplEndDocFn end_doc;
    DrvSplAbortFn abort;
    DrvSplCloseFn close;
    DrvSplWritePrinterFn write;
  } hooks_{};

  // The hand-over between the writer and the runner's thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_up_ = false;
  uint32_t setup_error_ = 0;
  bool requested_ = false;  // a record waits in block_ for the runner
  bool end_requested_ = false;
  bool answered_ = false;
  JobFileRecord kind_ = JobFileRecord::Block;
  std::vector<uint8_t> block_;  // the record's copy: the writer may give up waiting
  BOOL result_ = 0;
  uint32_t written_ = 0;
  bool cancel_ = false;
  bool done_ = false;  // the thread has torn the job down
  uint32_t end_error_ = 0;
  std::mutex join_mutex_;
  std::thread thread_;
};

// Cancels the runner of a job of this process, if it has one.
void CancelJobRunner(uint32_t job_id);

}  // namespace spl
