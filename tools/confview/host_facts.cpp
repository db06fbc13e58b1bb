/*
 * Gathers the facts of the system page from platform calls into one SystemFacts value. Nothing is
 * cached, so each call reads the computer anew, and the free memory and drive space are those of
 * that moment.
 */
#include <filesystem>
#include <string>

#include "platform/win/drives.h"
#include "platform/win/host_info.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"
#include "tools/confview/config_viewer.h"

namespace {

// The names of the system's default language, as the language id gives
// them.
void LocaleNames(uint16_t lang, std::u16string* country, std::u16string* language) {
  // The whole id has to match, not just its language part: 0x0C07, German as used in Austria, is
  // not listed and gives "Invalid" for both names.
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

}  // namespace

SystemFacts ReadHostFacts() {
  SystemFacts f;
  const win::SystemVersion version = win::GetSystemVersion();
  f.platformId = version.platform;
  f.major = version.major;
  f.minor = version.minor;
  const win::ProcessorInfo cpu = win::GetProcessorInfo();
  f.processorType = cpu.type;
  f.processors = cpu.count;
  f.mmx = cpu.mmx;
  f.windowsDir = win::GetWindowsDirectoryW();
  f.tempDir = win::GetTempPathW();
  LocaleNames(win::GetSystemDefaultLangID(), &f.country, &f.language);
  const win::MemoryStatus memory = win::GlobalMemoryStatus();
  f.totalPhysKB = memory.totalPhysKB;
  f.availPhysKB = memory.availPhysKB;
  f.totalPageKB = memory.totalPageKB;
  f.availPageKB = memory.availPageKB;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    // Drives of other kinds are passed over before their space is asked for.
    if (win::GetDriveType(letter) != win::DRIVE_FIXED) continue;
    // With an error code space() reports a failure instead of throwing, and a drive that cannot be
    // read is left out of the list.
    std::error_code ec;
    const auto space = std::filesystem::space(win::DriveRoot(letter), ec);
    // Bytes become whole kilobytes, rounded down: 1048576 bytes are 1024.
    if (!ec) f.fixedDrives.push_back({letter, space.available / 1024, space.capacity / 1024});
  }
  return f;
}
