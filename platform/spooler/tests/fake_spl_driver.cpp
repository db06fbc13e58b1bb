// A user-mode driver for the job runner's tests: records every spooler
// hook it is called with, per job, and writes each block it is given to
// the job's printer handle, so that the port receives the blocks in order.
// A block "answer:N" is answered N instead; a block "hold" keeps the hook
// until the test lets it go (FakeSplRelease); a block "give up" aborts the
// output document (AbortPrinter) and answers 0.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/spooler/driver_ui.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/root.h"
#include "shim/spooler_hooks.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeJob {
  spl::HANDLE printer;
  uint32_t id;
};

std::mutex g_mutex;
std::condition_variable g_released;
bool g_release = false;
int g_holding = 0;
std::map<uint32_t, std::string> g_logs;
std::map<uint32_t, std::thread::id> g_threads;

void Note(const FakeJob* job, const std::string& call) {
  std::lock_guard<std::mutex> hold(g_mutex);
  std::string& log = g_logs[job->id];
  log += (log.empty() ? "" : " ") + call;
  g_threads[job->id] = std::this_thread::get_id();
}

}  // namespace

FAKE_EXPORT SplJob DrvSplStartDoc(spl::HANDLE printer, uint32_t job_id) {
  auto* job = new FakeJob{printer, job_id};
  Note(job, "StartDoc");
  return job;
}

FAKE_EXPORT spl::BOOL DrvSplStartPage(SplJob job) {
  Note(static_cast<FakeJob*>(job), "StartPage");
  return 1;
}

FAKE_EXPORT spl::BOOL DrvSplEndPage(SplJob job) {
  Note(static_cast<FakeJob*>(job), "EndPage");
  return 1;
}

FAKE_EXPORT void DrvSplEndDoc(SplJob job) { Note(static_cast<FakeJob*>(job), "EndDoc"); }

FAKE_EXPORT spl::BOOL DrvSplAbort(SplJob job) {
  Note(static_cast<FakeJob*>(job), "Abort");
  return 1;
}

FAKE_EXPORT void DrvSplClose(SplJob job) {
  auto* j = static_cast<FakeJob*>(job);
  Note(j, "Close");
  // Also for a test that looks from another process: one line per job.
  std::string line;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    line = "job " + std::to_string(j->id) + ": " + g_logs[j->id] + "\n";
  }
  std::ofstream(win::RuntimeRoot() / "fakespl.log", std::ios::app) << line;
  delete j;
}

FAKE_EXPORT spl::BOOL DrvSplWritePrinter(SplJob job, const void* data, uint32_t bytes, uint32_t* written) {
  auto* j = static_cast<FakeJob*>(job);
  const std::string text(static_cast<const char*>(data), bytes);
  Note(j, "Write(" + std::to_string(bytes) + ")");
  *written = bytes;
  if (text == "hold") {
    std::unique_lock<std::mutex> lock(g_mutex);
    ++g_holding;
    g_released.wait(lock, [] { return g_release; });
    --g_holding;
    return 1;
  }
  if (text.rfind("answer:", 0) == 0) return std::stoi(text.substr(7));
  // As a driver whose printer stopped taking the job gives its output up.
  if (text == "give up") return spl::AbortPrinter(j->printer) && 0;
  uint32_t out = 0;
  return spl::WritePrinter(j->printer, data, bytes, &out) && out == bytes;
}

// The hooks a job was called with, in order, space-separated.
FAKE_EXPORT const char* FakeSplLog(uint32_t job_id) {
  static thread_local std::string copy;
  std::lock_guard<std::mutex> hold(g_mutex);
  copy = g_logs[job_id];
  return copy.c_str();
}

// Whether every hook of the job ran on one thread other than the caller's.
FAKE_EXPORT int FakeSplRanElsewhere(uint32_t job_id) {
  std::lock_guard<std::mutex> hold(g_mutex);
  auto it = g_threads.find(job_id);
  return it != g_threads.end() && it->second != std::this_thread::get_id();
}

FAKE_EXPORT int FakeSplHolding() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_holding;
}

// Forgets what earlier tests' jobs recorded (each test's ids start anew).
FAKE_EXPORT void FakeSplReset() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_logs.clear();
  g_threads.clear();
  g_release = false;
}

FAKE_EXPORT void FakeSplRelease(int release) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_release = release != 0;
  g_released.notify_all();
}

// The document-properties entries: each call noted as "Sheets MODE PRINTER
// in|- out|-" or "Prompt MODE PRINTER"; an output gets "fake" as its text.
std::string g_properties;

FAKE_EXPORT int32_t DrvDocumentPropertySheets(ui::PROPSHEETUI_INFO* info, intptr_t param) {
  if (info) return -1;
  const auto* h = reinterpret_cast<const spl::DOCUMENTPROPERTYHEADER*>(param);
  std::lock_guard<std::mutex> hold(g_mutex);
  std::string name;
  for (const char16_t* c = h->pszPrinterName; c && *c; ++c) name.push_back(char(*c));
  g_properties += "Sheets " + std::to_string(h->fMode) + " " + name + (h->pdmIn ? " in" : " -") +
                  (h->pdmOut ? " out;" : " -;");
  if (h->fMode == 0 || !h->pdmOut) return 1374;
  std::memcpy(h->pdmOut, u"fake", 10);
  return 1;
}

FAKE_EXPORT int32_t DrvDocumentProperties(ui::HWND__*, spl::HANDLE, char16_t* device, DEVMODEW*, DEVMODEW*,
                                          uint32_t mode) {
  std::lock_guard<std::mutex> hold(g_mutex);
  std::string name;
  for (const char16_t* c = device; c && *c; ++c) name.push_back(char(*c));
  g_properties += "Prompt " + std::to_string(mode) + " " + name + ";";
  return 2;  // the user cancelled
}

FAKE_EXPORT const char* FakeSplPropertiesLog() {
  static thread_local std::string copy;
  std::lock_guard<std::mutex> hold(g_mutex);
  copy = g_properties;
  return copy.c_str();
}

// The installation event: its number and flags go into the printer's value
// "FakeSplEvent" (event * 16 + flags); a printer whose name begins with
// "Refused" is refused, one whose name begins with "Slow" takes a fifth of
// a second first, as a driver that loads its resources does.
FAKE_EXPORT spl::BOOL DrvPrinterEvent(const char16_t* printer, int32_t event, uint32_t flags, intptr_t) {
  if (std::u16string_view(printer).starts_with(u"Refused")) return 0;
  if (std::u16string_view(printer).starts_with(u"Slow")) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  spl::HANDLE h = nullptr;
  spl::PRINTER_DEFAULTSW admin{nullptr, nullptr, spl::PRINTER_ACCESS_ADMINISTER};
  if (!spl::OpenPrinterW(printer, &h, &admin)) return 0;
  const uint32_t value = uint32_t(event) * 16 + flags;
  const bool ok = spl::SetPrinterDataW(h, u"FakeSplEvent", spl::REG_DWORD, reinterpret_cast<const uint8_t*>(&value),
                                       4) == spl::ERROR_SUCCESS;
  spl::ClosePrinter(h);
  return ok;
}
