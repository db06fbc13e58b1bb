// The spooler's job records are JSON files that every process of the root
// reads: any bytes in one are listed or skipped, never a crash, and a
// record that was listed is listed again after the spooler rewrote it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/root.h"

namespace {

constexpr uint32_t kJob = 7;

// The jobs listed on the printer, with their documents; false when the
// listing fails.
bool Listed(spl::HANDLE printer, std::vector<std::u16string>* documents) {
  uint32_t needed = 0, returned = 0;
  spl::EnumJobsW(printer, 0, UINT32_MAX, 2, nullptr, 0, &needed, &returned);
  std::vector<spl::JOB_INFO_2W> buffer(needed / sizeof(spl::JOB_INFO_2W) + 1);
  if (!spl::EnumJobsW(printer, 0, UINT32_MAX, 2, reinterpret_cast<uint8_t*>(buffer.data()),
                      static_cast<uint32_t>(buffer.size() * sizeof(spl::JOB_INFO_2W)), &needed, &returned))
    return false;
  documents->clear();
  for (uint32_t i = 0; i < returned; ++i)
    documents->push_back(buffer[i].pDocument ? buffer[i].pDocument : u"");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchRoot root("fuzz-job-records-");
  static const spl::HANDLE printer = [] {
    if (spl::AddPrinter({u"Fuzz", u"LPT1:", u"Brevant 600", {}, {}}) != 0) __builtin_trap();
    spl::HANDLE h = nullptr;
    if (!spl::OpenPrinterW(u"Fuzz", &h, nullptr)) __builtin_trap();
    return h;
  }();
  const std::string record = (win::SpoolDir() / "jobs" / (std::to_string(kJob) + ".job")).string();
  std::filesystem::create_directories(win::SpoolDir() / "jobs");
  fuzz::WriteInput(record, data, size);

  std::vector<std::u16string> before, after;
  if (!Listed(printer, &before)) __builtin_trap();
  // Pausing reads the record under its lock and writes it again.
  const bool changed = spl::SetJobW(printer, kJob, 0, nullptr, spl::JOB_CONTROL_PAUSE) != 0;
  if (!Listed(printer, &after)) __builtin_trap();
  if (changed && after != before) __builtin_trap();
  std::remove(record.c_str());
  return 0;
}
