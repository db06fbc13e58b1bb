/*
 * Turns system facts and printers into ordered key and value pairs, stores them as a section of
 * the profile file, and reads a section back as display lines. The two directions share one
 * convention: an entry with a blank value is a header, and the entries after it are listed beneath
 * it in another form. The order of the entries therefore carries meaning and has to survive the
 * file.
 */
#include "tools/confview/lib/config_file.h"

#include <string>

#include "platform/win/ini_file.h"
#include "platform/win/text.h"

namespace {

constexpr size_t kMaxPrinters = 20;
constexpr size_t kValueChars = 127;  // values are read into 128 characters
constexpr size_t kDirChars = 128;

std::u16string Number(uint64_t v) { return win::Widen(std::to_string(v)); }
std::u16string Kilobytes(uint64_t v) { return Number(v) + u" KB"; }

std::u16string ProcessorName(uint32_t type) {
  switch (type) {
    case 386: return u"386";
    case 486: return u"486";
    case 586: return u"586 or Higher";
    case 4000: return u"MIPS";
    case 21064: return u"ALPHA";
    default: return u"Unknown";
  }
}

std::u16string Trim(std::u16string_view v) {
  while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == u' ' || v.back() == u'\t')) v.remove_suffix(1);
  return std::u16string(v);
}

}  // namespace

IniEntries SystemInformation(const SystemFacts& f) {
  IniEntries e;
  e.emplace_back(u"Operating System", f.platformId == 2 ? u"Windows NT" : u"Invalid");
  e.emplace_back(u"Windows Version", Number(f.major) + u"." + Number(f.minor) + u" [" +
                                         (f.servicePack.empty() ? u"No service pack" : f.servicePack) + u"]");
  e.emplace_back(u"Processor", ProcessorName(f.processorType));
  e.emplace_back(u"Number of processors", Number(f.processors));
  // The flag counts only for processor type 586; a 486 gives "No" even with mmx set.
  e.emplace_back(u"MMX support", f.processorType == 586 && f.mmx ? u"Yes" : u"No");
  e.emplace_back(u"Windows directory", f.windowsDir.substr(0, kDirChars));
  e.emplace_back(u"TEMP directory", f.tempDir.empty() ? u"Invalid" : f.tempDir);
  e.emplace_back(u"Country", f.country);
  e.emplace_back(u"Language", f.language);
  e.emplace_back(u"Total physical memory", Kilobytes(f.totalPhysKB));
  e.emplace_back(u"Available physical memory", Kilobytes(f.availPhysKB));
  e.emplace_back(u"Total virtual memory", Kilobytes(f.totalPageKB));
  e.emplace_back(u"Available virtual memory", Kilobytes(f.availPageKB));
  // "Available space in drive %c:*%d KB  [Capacity=%d KB]", split at '*'.
  for (const SystemFacts::Drive& d : f.fixedDrives) {
    // Thirteen entries stand above, so the loop stops at 39 entries, after 26 drives. An entry
    // added or removed above has to change the 13 as well.
    if (e.size() >= 13 + 26) break;
    std::u16string key = u"Available space in drive ";
    key += d.letter;
    key += u':';
    e.emplace_back(key, Number(d.freeKB) + u" KB  [Capacity=" + Number(d.totalKB) + u" KB]");
  }
  return e;
}

IniEntries DriverInformation(const std::u16string& device, const std::vector<ListedPrinter>& printers) {
  IniEntries e;
  // Name and port: the first and third of the comma-separated parts.
  std::u16string parts[3];
  size_t at = 0;
  // "Office,CV Brevant C10 Printer,LPT1:" gives "Office" and "LPT1:". Parts that are missing stay
  // empty, so an empty device text is stored as a lone comma.
  for (int i = 0; i < 3; ++i) {
    const size_t comma = device.find(u',', at);
    parts[i] = device.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at);
    if (comma == std::u16string::npos) break;
    at = comma + 1;
  }
  e.emplace_back(u"Default printer", parts[0] + u"," + parts[2]);
  // ListSection trims this value to nothing and so takes the entry for a header.
  e.emplace_back(u"Printers installed", u" ");
  // The number in front keeps the keys apart: "Colour-A" and "Colour-B" are both cut to "Colour"
  // at their dash and would otherwise share one key.
  for (size_t i = 0; i < printers.size() && i < kMaxPrinters; ++i) {
    const ListedPrinter& p = printers[i];
    // "%d. %s" of "%s - %s,%s", split at its first '-' into key and value.
    const std::u16string line =
        Number(i + 1) + u". " + p.name + u" - " + p.printProcessor + u"," + p.port;
    // The joined text contains " - ", so a dash is always found. A dash within the name comes
    // first, though: "2. Colour-Laser - WinPrint,LPT2:" gives the key "2. Colour" and the value
    // "Laser - WinPrint,LPT2:".
    const size_t dash = line.find(u'-');
    std::u16string value = line.substr(dash + 1);
    // The value ends before its first backslash, which drops a port such as \\srv\queue. Without a
    // backslash the value stays whole.
    value = value.substr(0, value.find(u'\\'));
    e.emplace_back(line.substr(0, dash), value);
  }
  return e;
}

bool RewriteSection(const char16_t* section, const IniEntries& entries) {
  const auto file = win::ProfilePath(kConfigFile);
  if (file.empty()) return false;
  // Deleting first removes keys the new entries no longer have, such as a printer that is gone.
  win::ProfileDeleteSection(file, section);
  for (const auto& [key, value] : entries)
    if (!win::Ok(win::ProfileSet(file, section, key, value))) return false;
  return true;
}

SectionListing ListSection(const char16_t* section) {
  SectionListing out;
  const auto file = win::ProfilePath(kConfigFile);
  out.lines.push_back(u"ITEM:  \tVALUE: ");
  bool sub_list = false;
  size_t n = 0;
  for (const std::u16string& key : win::ProfileKeys(file, section)) {
    // Every key is counted, headers too, though the number is printed only on lines before the
    // first header.
    ++n;
    std::u16string value = Trim(win::ProfileGet(file, section, key).value_or(u" "));
    value = value.substr(0, kValueChars);
    if (value.empty()) {
      out.lines.push_back(u" ");
      out.lines.push_back(key + u": ");
      // Nothing resets this, so all later keys with a value are listed in the short form. They
      // need no number from here, since the printer keys carry their own.
      sub_list = true;
      continue;
    }
    if (sub_list) {
      out.lines.push_back(key + u" - " + value);
      continue;
    }
    const std::u16string prefix = Number(n) + u". " + key + u" \t";
    // Only numbered lines have a tab, so only they decide the tab stop. The length includes the
    // blank and the tab itself.
    out.longestPrefix = std::max(out.longestPrefix, prefix.size());
    out.lines.push_back(prefix + value);
  }
  out.lines.push_back(u" ");
  return out;
}
