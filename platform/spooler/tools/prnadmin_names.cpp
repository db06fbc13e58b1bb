#include "platform/spooler/tools/prnadmin_names.h"

#include <string_view>

#include "platform/win/shown_text.h"
#include "platform/win/text.h"

namespace prnadmin {

std::string RefusedPrinterName(const std::u16string& name) {
  if (name.empty()) return "is empty: a printer needs a name";
  // The status monitor's settings and command line join printer and port
  // with commas.
  if (name.find(u',') != std::u16string::npos) return "holds a comma, which no printer name can hold";
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F)
      return "holds a control character (a line break, a tab, ...), which no printer name can hold";
  // The settings files drop blanks at the ends of their names, so the
  // status monitor would keep this printer's settings under another one.
  if (name.front() == u' ' || name.back() == u' ')
    return "begins or ends with a blank, which the status monitor's settings would drop";
  // The status monitor keeps a printer's settings in WATCHER.INI, under a
  // section and a key both named "PRINTER,PORT".
  if (name.find(u']') != std::u16string::npos)
    return "holds ']', which ends a section's name in the status monitor's settings (WATCHER.INI)";
  if (name.find(u'=') != std::u16string::npos)
    return "holds '=', which ends a key in the status monitor's settings (WATCHER.INI)";
  if (name.front() == u'[' || name.front() == u';')
    return "begins with '" + std::string(1, static_cast<char>(name.front())) +
           "', which begins a section or a comment in the status monitor's settings (WATCHER.INI)";
  // "\\SERVER\PRINTER" names a connection to a printer of another
  // computer; no other name holds a backslash.
  if (name.find(u'\\') != std::u16string::npos) {
    const bool connection = name.size() > 2 && name[0] == u'\\' && name[1] == u'\\';
    const size_t sep = connection ? name.find(u'\\', 2) : std::u16string::npos;
    if (sep == std::u16string::npos || sep == 2 || sep + 1 == name.size() ||
        name.find(u'\\', sep + 1) != std::u16string::npos)
      return "holds a backslash, which a printer name holds only as \\\\SERVER\\PRINTER (a connection to a "
             "printer of another computer)";
  }
  return {};
}

std::string ShownName(const std::string& name) { return win::ShownText(name); }

std::string RefusedPort(const std::u16string& port) {
  // A print-to-file port asks a person for the file's name at every job,
  // and prnadmin's jobs have no person to ask.
  if (win::EqualsNoCase(port, u"FILE:") || win::EqualsNoCase(port, u"FILE"))
    return "asks for a file name at every job, and nobody is there to answer: name the file as the port instead, "
           "such as C:\\out.prn (the file drives/c/out.prn of the runtime root)";
  return {};
}

}  // namespace prnadmin
