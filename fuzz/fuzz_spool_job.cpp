// A job file of the spooler's packet-stream jobs, read record by record
// from memory and from a file, as a replay reads a kept job.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz/fuzz_files.h"
#include "platform/spooler/job_file.h"

namespace {

size_t ReadAll(spl::JobFileReader& reader) {
  spl::JobFileRecord kind;
  std::span<const uint8_t> data;
  size_t bytes = 0;
  while (reader.Read(&kind, &data) == spl::JobFileReader::Next::Record) {
    if (kind != spl::JobFileRecord::Block && !data.empty()) __builtin_trap();
    // Touch every byte handed out: it must lie inside the input.
    for (uint8_t b : data) bytes += b;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  spl::JobFileReader memory(std::span<const uint8_t>(data, size));
  const size_t from_memory = ReadAll(memory);

  static fuzz::ScratchDir dir("fuzz-spool-job-");
  const std::filesystem::path path = std::filesystem::path(dir.path()) / "job.km";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  spl::JobFileReader file(path);
  // Both readers see the same records.
  if (ReadAll(file) != from_memory || file.error() != memory.error()) __builtin_trap();
  return 0;
}
