// A stand-in GFXDRV for DRVSHIM's tests: the seven spooler hooks, each
// job's blocks read by the checking stream reader, font queries answered as
// the test scripts them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "kernel/tests/km_stream_reader.h"
#include "shim/spooler_hooks.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What the opaque SplJob points to: made by DrvSplStartDoc and deleted by DrvSplClose, so a job
// that is never closed is never freed.
struct Job {
  kmtest::KmStreamReader reader;
};

// Guards the log, the refused families and the last reader. A job's own reader is fed without it.
std::mutex g_lock;
std::string g_log;
std::set<std::u16string> g_refused;
std::unique_ptr<kmtest::KmStreamReader> g_last;

void Log(const std::string& call) {
  std::lock_guard<std::mutex> g(g_lock);
  g_log += call + ";";
}

}  // namespace

STUB_EXPORT SplJob DrvSplStartDoc(spl::HANDLE, uint32_t job_id) {
  Log("StartDoc " + std::to_string(job_id));
  auto* job = new Job();
  // Looks the family up when the query comes, so a refusal added after the job has started still
  // counts.
  job->reader.font_answer = [](const std::u16string& family) {
    std::lock_guard<std::mutex> g(g_lock);
    return g_refused.count(family) == 0;
  };
  return job;
}

STUB_EXPORT spl::BOOL DrvSplStartPage(SplJob job) {
  Log("StartPage");
  return job ? 1 : 0;
}

STUB_EXPORT spl::BOOL DrvSplEndPage(SplJob job) {
  Log("EndPage");
  return job ? 1 : 0;
}

STUB_EXPORT void DrvSplEndDoc(SplJob) { Log("EndDoc"); }

STUB_EXPORT spl::BOOL DrvSplAbort(SplJob) {
  Log("Abort");
  return 1;
}

STUB_EXPORT void DrvSplClose(SplJob job) {
  Log("Close");
  auto* j = static_cast<Job*>(job);
  if (!j) return;
  // Finished while still in the job, then moved to g_last, so the result outlives the job. Each
  // close replaces the reader before it, and pointers handed out earlier become invalid.
  j->reader.Finish();
  std::lock_guard<std::mutex> g(g_lock);
  g_last = std::make_unique<kmtest::KmStreamReader>(std::move(j->reader));
  delete j;
}

STUB_EXPORT spl::BOOL DrvSplWritePrinter(SplJob job, const void* data, uint32_t bytes, uint32_t* written) {
  auto* j = static_cast<Job*>(job);
  spl::BOOL answer = j ? j->reader.Feed(data, bytes) : 0;
  // All or nothing: the full count if the reader took the block, 0 if it did not or there is no
  // job.
  if (written) *written = answer ? bytes : 0;
  return answer;
}

STUB_EXPORT void StubGfxdrvRefuseFont(const char16_t* family) {
  std::lock_guard<std::mutex> g(g_lock);
  g_refused.insert(family);
}

STUB_EXPORT const char* StubGfxdrvLog() {
  std::lock_guard<std::mutex> g(g_lock);
  // Static, so the pointer stays valid after the lock is released, but only until the next call
  // refills the buffer.
  static std::string copy;
  copy = g_log;
  return copy.c_str();
}

// The reader of the last job closed; null before one.
STUB_EXPORT const kmtest::KmStreamReader* StubGfxdrvLastStream() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_last.get();
}
