// confview: the configuration viewer.
//
//   confview
//
// Shows this computer's system facts and its printers for a support call,
// keeps them in CONFVIEW.ini in the Windows folder and prints that file on
// the default printer.
#include <cstdio>
#include <string>

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/ini_file.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tools/confview/config_viewer.h"

namespace {

// What the open viewer holds and what its Print button prints on.
std::string ShownText() {
  char16_t device[261] = {};
  CISGetProfileString(u"windows", u"device", u"", device, 261);
  const std::u16string text(device);
  const std::string printer = win::ToUtf8(text.substr(0, text.find(u',')));
  return "the configuration viewer is open; it keeps the computer's facts and its printers in " +
         win::ProfilePath(u"CONFVIEW.ini").string() + ", and its Print button prints that file " +
         (printer.empty() ? std::string("on the default printer, but none is set (WIN.INI windows/device)")
                          : "on the default printer \"" + printer + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: confview\n\n"
          "Shows the computer's configuration and installed printers, writes them\n"
          "to CONFVIEW.ini in the Windows folder of the runtime root, and prints\n"
          "that file on the default printer with the Print button.\n"
          "Exit codes: 0 when it was closed, 1 when the runtime root is refused or\n"
          "RESPACK.DLL or its sheet cannot be had, 2 for an argument (it takes none).\n");
      return 0;
    }
    std::fprintf(stderr, "confview: unknown argument \"%s\" (see --help)\n", arg.c_str());
    return 2;
  }
  if (!win::RequireSafeRoot("confview")) return 1;
  CSModule respack = nullptr;
  if (CSLoadLibrary(u"RESPACK.DLL", &respack) != 0) {
    // A fresh root has neither a printer nor the modules its first add
    // brings: what the person needs first is that add.
    if (const std::string none = spl::NoPrinterProblem(); !none.empty())
      return std::fprintf(stderr, "confview: cannot start: %s\n", none.c_str()), 1;
    std::fprintf(stderr, "confview: the resource module RESPACK.DLL cannot be loaded from the printer-driver "
                         "directory below %s\n", win::RuntimeRoot().c_str());
    return 1;
  }
  int code = 1;
  if (auto viewer = OpenViewer(respack, ReadHostFacts())) {
    sheet::SayShownHeadless("confview", ShownText());
    code = sheet::RunMessageLoop(viewer.get());
  } else {
    std::fprintf(stderr, "confview: the sheet cannot be made from template 5050 of RESPACK.DLL\n");
  }
  CSFreeLibrary(respack);
  return code;
}
