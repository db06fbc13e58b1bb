/*
 * Turns port names into an index, a type and device paths. One trailing colon is dropped first,
 * except in PortType, which looks only at the first three letters.
 */
#include "io/portlink/port_names.h"

namespace portlink {

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Only the name is folded to upper case, so the prefix must be given in capitals.
bool StartsNoCase(std::u16string_view name, std::u16string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Upper(name[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

std::u16string StripColon(std::u16string_view name) {
  if (!name.empty() && name.back() == u':') name.remove_suffix(1);
  return std::u16string(name);
}

int PortIndexFromName(std::u16string_view name) {
  const std::u16string bare = StripColon(name);
  // The exact length of 4 keeps LPT10 out.
  if (bare.size() != 4 || !StartsNoCase(bare, u"LPT") || bare[3] < u'1' || bare[3] > u'3') return kNoSharedPort;
  return bare[3] - u'1';
}

int PortType(std::u16string_view name) {
  if (StartsNoCase(name, u"LPT")) return kPortTypeLpt;
  if (StartsNoCase(name, u"COM")) return kPortTypeSerial;
  return kPortTypeOther;
}

std::u16string SharedDeviceName(std::u16string_view port, bool language_monitor) {
  const std::u16string bare = StripColon(port);
  // Only what follows the first three characters is kept, so "LPT1" gives "\\.\CVK41". The min
  // keeps substr from throwing on shorter names.
  if (language_monitor) return u"\\\\.\\CVK4" + bare.substr(std::min<size_t>(3, bare.size()));
  return u"\\\\.\\L" + bare.substr(std::min<size_t>(1, bare.size()));
}

std::u16string NonSpooledDeviceName(std::u16string_view port) { return u"\\\\.\\NONSPOOLED_" + StripColon(port); }

}  // namespace portlink
