#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/drives.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"
#include "tools/confview/config_viewer.h"

namespace {

// The names of the system's default language, as the language id gives
// them.
void LocaleNames(uint16_t lang, std::u16string* country, std::u16string* language) {
  static const struct {
    uint16_t id;
    const char16_t *country, *language;
  } kNames[] = {
      {0x0409, u"United States", u"English"}, {0x0809, u"United Kingdom", u"English"},
      {0x0407, u"Germany", u"German"},        {0x040C, u"France", u"French"},
      {0x0410, u"Italy", u"Italian"},         {0x0C0A, u"Spain", u"Spanish"},
      {0x0413, u"Netherlands", u"Dutch"},     {0x0411, u"Japan", u"Japanese"},
  };
  for (const auto& n : kNames)
    if (n.id == lang) {
      *country = n.country;
      *language = n.language;
      return;
    }
  *country = *language = u"Invalid";
}

bool HasMmx() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
    if (line.rfind("flags", 0) == 0) return line.find(" mmx") != std::string::npos;
  return false;
}

std::u16string TempFolder() {
  for (const char* name : {"TMP", "TEMP"})
    if (const char* v = std::getenv(name); v && *v) return win::FromUtf8(v);
  std::error_code ec;
  const auto current = std::filesystem::current_path(ec);
  return ec ? std::u16string() : win::FromUtf8(current.string());
}

}  // namespace

SystemFacts ReadHostFacts() {
  SystemFacts f;
  const win::SystemVersion version = win::GetSystemVersion();
  f.platformId = version.platform;
  f.major = version.major;
  f.minor = version.minor;
  utsname host{};
  if (uname(&host) == 0) {
    const std::string machine = host.machine;
    f.processorType = machine == "x86_64" || machine.find("86") != std::string::npos ? 586 : 0;
  }
  f.processors = std::max(1u, std::thread::hardware_concurrency());
  f.mmx = f.processorType == 586 && HasMmx();
  f.windowsDir = win::GetWindowsDirectoryW();
  f.tempDir = TempFolder();
  LocaleNames(win::GetSystemDefaultLangID(), &f.country, &f.language);
  struct sysinfo memory{};
  if (sysinfo(&memory) == 0) {
    const uint64_t unit = memory.mem_unit ? memory.mem_unit : 1;
    f.totalPhysKB = uint64_t(memory.totalram) * unit / 1024;
    f.availPhysKB = uint64_t(memory.freeram) * unit / 1024;
    f.totalPageKB = uint64_t(memory.totalswap) * unit / 1024;
    f.availPageKB = uint64_t(memory.freeswap) * unit / 1024;
  }
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    if (win::GetDriveType(letter) != win::DRIVE_FIXED) continue;
    std::error_code ec;
    const auto space = std::filesystem::space(win::DriveRoot(letter), ec);
    if (!ec) f.fixedDrives.push_back({letter, space.available / 1024, space.capacity / 1024});
  }
  return f;
}
