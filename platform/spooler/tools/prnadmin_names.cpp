#include "platform/spooler/tools/prnadmin_names.h"

#include <string_view>

#include "engine/port_type.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/module.h"
#include "platform/win/shown_text.h"
#include "platform/win/text.h"

namespace prnadmin {

std::string ShownName(const std::string& name) { return win::ShownText(name); }

namespace {

bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && win::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A port name without its one trailing colon ("LPT1:" is "LPT1").
std::u16string_view Bare(std::u16string_view port) {
  return !port.empty() && port.back() == u':' ? port.substr(0, port.size() - 1) : port;
}

bool AllDigits(std::u16string_view text) {
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return !text.empty();
}

// "LPT1" to "LPT3", in any case.
bool ParallelPort(std::u16string_view bare) {
  return bare.size() == 4 && StartsNoCase(bare, u"LPT") && bare[3] >= u'1' && bare[3] <= u'3';
}

// "COM" and a number, in any case.
bool SerialPort(std::u16string_view bare) { return StartsNoCase(bare, u"COM") && AllDigits(bare.substr(3)); }

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

std::string Upper(std::u16string_view text) {
  std::string out = win::ToUtf8(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Why the status monitor could not keep a printer's name or port: it joins
// the two with a comma in its command line and in the section and key
// names of its settings (WATCHER.INI, "PRINTER,PORT"). `what` names the
// kind of name in the reason.
std::string RefusedInMonitorSettings(const std::u16string& name, const std::string& what) {
  if (name.find(u',') != std::u16string::npos) return "holds a comma, which no " + what + " can hold";
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F)
      return "holds a control character (a line break, a tab, ...), which no " + what + " can hold";
  // The settings files drop blanks at the ends of their names, so the
  // status monitor would keep this printer's settings under another one.
  if (name.front() == u' ' || name.back() == u' ')
    return "begins or ends with a blank, which the status monitor's settings would drop";
  if (name.find(u']') != std::u16string::npos)
    return "holds ']', which ends a section's name in the status monitor's settings (WATCHER.INI)";
  if (name.find(u'=') != std::u16string::npos)
    return "holds '=', which ends a key in the status monitor's settings (WATCHER.INI)";
  return {};
}

}  // namespace

bool NetworkPort(const std::u16string& port) {
  // The print engine's own reading, asked of the engine of the
  // printer-driver directory as the printer's driver asks it. The engine
  // stays loaded for the rest of this short run: unloading it would unload
  // the libraries it brought in, whose lasting objects would then be lost
  // (and reported so by a leak checker).
  win::Module* engine = nullptr;
  if (!win::Ok(win::Module::Load(u"PRNCORE.DLL", &engine))) return false;
  const auto port_type = reinterpret_cast<decltype(&GetPortType)>(engine->Symbol("GetPortType"));
  return port_type && port_type(port.c_str()) == kPortNetwork;
}

bool PrinterConnection(const std::u16string& name) { return spl::IsServerPath(name); }

std::string NetworkPortNote() {
  return "the status monitor WATCHER and the network agent LANAGENT, which wait for a print server's word of the "
         "job and run on until \"watcher KillAll\" ends them";
}

std::string RefusedPrinterName(const std::u16string& name) {
  if (name.empty()) return "is empty: a printer needs a name";
  if (const std::string why = RefusedInMonitorSettings(name, "printer name"); !why.empty()) return why;
  if (name.front() == u'[' || name.front() == u';')
    return "begins with '" + std::string(1, static_cast<char>(name.front())) +
           "', which begins a section or a comment in the status monitor's settings (WATCHER.INI)";
  // "\\SERVER\PRINTER" names a connection to a printer of another
  // computer; no other name holds a backslash.
  if (name.find(u'\\') != std::u16string::npos && !spl::IsServerPath(name))
    return "holds a backslash, which a printer name holds only as \\\\SERVER\\PRINTER (a connection to a "
           "printer of another computer)";
  return {};
}

std::string RefusedPort(const std::u16string& port) {
  if (port.empty()) return "is empty: a printer needs a port";
  if (const std::string why = RefusedInMonitorSettings(port, "port's name"); !why.empty()) return why;
  // A print-to-file port asks a person for the file's name at every job,
  // and prnadmin's jobs have no person to ask.
  if (win::EqualsNoCase(port, u"FILE:") || win::EqualsNoCase(port, u"FILE"))
    return "asks for a file name at every job, and nobody is there to answer: name the file as the port instead, "
           "such as C:\\out.prn (the file drives/c/out.prn of the runtime root)";
  // A device path of this computer ("\\.\NAME"): only the spooler's pipes
  // take jobs; a port's own device path would be a second name of the port,
  // printed to and watched as another port.
  if (StartsNoCase(port, u"\\\\.\\")) {
    const std::u16string_view device(std::u16string_view(port).substr(4));
    if (StartsNoCase(device, u"pipe\\") && device.size() > 5) return {};
    if (ParallelPort(Bare(device)) || SerialPort(Bare(device)))
      return "is the device path of " + Upper(Bare(device)) + ": name the port " + Upper(Bare(device)) + ": instead";
    return "is a device path, which names no port a printer can be on: of the device paths only a pipe, "
           "\\\\.\\pipe\\NAME, takes jobs";
  }
  // The old system's device names are no printer ports, whatever their
  // spelling says.
  const std::u16string_view bare = Bare(port);
  if (win::EqualsNoCase(bare, u"PRN")) return "is another name of LPT1: name the port LPT1: instead";
  if (win::EqualsNoCase(bare, u"AUX")) return "is another name of COM1: name the port COM1: instead";
  if (win::EqualsNoCase(bare, u"CON")) return "is the console, which is no printer";
  if (win::EqualsNoCase(bare, u"NUL"))
    return "is the null device, which would print nothing: name a file as the port, such as C:\\null.prn, to keep "
           "the jobs";
  // A name that begins as a port's is taken for that port wherever the
  // system reads a port's kind: it must be one.
  if (StartsNoCase(port, u"LPT") && !StartsNoCase(port, u"LPTUSB") && !ParallelPort(bare))
    return "names no parallel port of this system (they are LPT1 to LPT3)";
  if (StartsNoCase(port, u"COM") && !SerialPort(bare))
    return "begins as a serial port's name, COM and a number (COM1:), without being one, and would be taken for one";
  // A backslash only in a network printer's name, in a pipe's (above) or in
  // a file's path with its drive: a path without a drive, or a file on
  // another computer, names nothing this system can write to.
  if (port.find(u'\\') != std::u16string::npos) {
    const bool drive_path = port.size() >= 3 && IsLetter(port[0]) && port[1] == u':' && port[2] == u'\\';
    if (!drive_path && !spl::IsServerPath(port))
      return "holds a backslash, which a port's name holds only as \\\\SERVER\\PRINTER (a printer of another "
             "computer), \\\\.\\pipe\\NAME (a pipe) or in a file's path with its drive (C:\\out.prn)";
  }
  return {};
}

}  // namespace prnadmin
