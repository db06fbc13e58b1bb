/*
 * Asks the system afresh on each call and keeps nothing between calls. Processor facts come from
 * uname, /proc/cpuinfo and the thread library, memory from sysinfo, and the temporary folder from
 * the environment.
 */
#include "platform/win/host_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win/text.h"

namespace win {
namespace {

bool HasMmx() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
    if (line.rfind("flags", 0) == 0) return line.find(" mmx") != std::string::npos;
  return false;
}

}  // namespace

ProcessorInfo GetProcessorInfo() {
  ProcessorInfo p;
  utsname host{};
  if (uname(&host) == 0) {
    const std::string machine = host.machine;
    // Names such as "i686" also contain "86" and so give 586.
    p.type = machine == "x86_64" || machine.find("86") != std::string::npos ? 586 : 0;
  }
  // hardware_concurrency may return 0 when the count is unknown.
  p.count = std::max(1u, std::thread::hardware_concurrency());
  p.mmx = p.type == 586 && HasMmx();
  return p;
}

MemoryStatus GlobalMemoryStatus() {
  MemoryStatus m;
  struct sysinfo memory{};
  if (sysinfo(&memory) != 0) return m;
  // sysinfo counts in units of mem_unit bytes: 1000 units of 4096 make 4000 KB. The casts widen
  // before the multiplication, so it is done in 64 bits.
  const uint64_t unit = memory.mem_unit ? memory.mem_unit : 1;
  m.totalPhysKB = uint64_t(memory.totalram) * unit / 1024;
  m.availPhysKB = uint64_t(memory.freeram) * unit / 1024;
  m.totalPageKB = uint64_t(memory.totalswap) * unit / 1024;
  m.availPageKB = uint64_t(memory.freeswap) * unit / 1024;
  return m;
}

std::u16string GetTempPathW() {
  for (const char* name : {"TMP", "TEMP"})
    if (const char* v = std::getenv(name); v && *v) return FromUtf8(v);
  std::error_code ec;
  const auto current = std::filesystem::current_path(ec);
  return ec ? std::u16string() : FromUtf8(current.string());
}

}  // namespace win
