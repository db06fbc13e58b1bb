#pragma once
// What the configuration viewer writes into "CONFVIEW.ini" (in the Windows
// folder) and how it lists a section again.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using IniEntries = std::vector<std::pair<std::u16string, std::u16string>>;

inline constexpr const char16_t* kConfigFile = u"CONFVIEW.ini";
inline constexpr const char16_t* kSystemSection = u"SYSTEM INFORMATION";
inline constexpr const char16_t* kDriverSection = u"DRIVER INFORMATION";

// The facts of the system page, as a provider reads them.
struct SystemFacts {
  struct Drive {
    char16_t letter;
    uint64_t freeKB, totalKB;
  };
  uint32_t platformId = 2;
  uint32_t major = 4, minor = 0;
  std::u16string servicePack;  // empty: none
  uint32_t processorType = 586;
  uint32_t processors = 1;
  bool mmx = false;
  std::u16string windowsDir;
  std::u16string tempDir;  // empty: "Invalid"
  std::u16string country, language;
  uint64_t totalPhysKB = 0, availPhysKB = 0, totalPageKB = 0, availPageKB = 0;
  std::vector<Drive> fixedDrives;
};

// The keys and values of "SYSTEM INFORMATION", in order.
IniEntries SystemInformation(const SystemFacts& facts);

// One installed printer as the driver page lists it.
struct ListedPrinter {
  std::u16string name, printProcessor, port;
};
// The keys and values of "DRIVER INFORMATION", in order: the default
// printer from WIN.INI's "device" text, the header, one key per printer
// (at most 20).
IniEntries DriverInformation(const std::u16string& device, const std::vector<ListedPrinter>& printers);

// Deletes the section of "CONFVIEW.ini" and writes the entries in order;
// false when the file cannot be written.
bool RewriteSection(const char16_t* section, const IniEntries& entries);

// The lines a page lists for a section of the file, and the tab stop the
// list ends with (the longest "n. key " prefix, in characters).
struct SectionListing {
  std::vector<std::u16string> lines;
  size_t longestPrefix = 0;
};
SectionListing ListSection(const char16_t* section);
