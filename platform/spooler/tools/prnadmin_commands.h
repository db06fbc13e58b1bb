#pragma once
// The subcommands of prnadmin that live in files of their own.
#include <CLI/CLI.hpp>

#include <string>

namespace prnadmin {

// Before a printer is added: the runtime root's printer-driver directory
// holds `module` (a module name such as "DRVSHIM.DLL"), filled from the
// build's drivers folder when it lacks it. False, with a message that says
// what to do, when it still lacks it.
bool PrepareDriverDirectory(const std::string& module);

// The choices made on a printer's document sheet; empty or negative ones
// are left as the sheet shows them.
struct DocumentDefaults {
  std::string quality;      // "draft", "normal" or "best"
  std::string orientation;  // "portrait" or "landscape"
  std::string media;        // the start of a media type list entry
  int copies = 0;
  int collate = -1;  // 1 on, 0 off
  std::string png;   // where the sheet is drawn before OK
};

// The properties subcommand of `app`: the printer's name into *printer, the
// choices into *choices.
CLI::App* AddPropertiesCommand(CLI::App& app, std::string* printer, DocumentDefaults* choices);

// Opens the printer's document sheet, makes the choices on it, draws it,
// presses OK and keeps what it gives as the printer's default device mode;
// the exit code. A choice the sheet cannot take leaves it with Cancel and
// the defaults as they were.
int SetDocumentDefaults(const std::string& printer, const DocumentDefaults& choices);

}  // namespace prnadmin
