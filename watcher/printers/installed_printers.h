#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comsvc/cis_store.h"

// The installed printers of a model, shared by the status monitor and the
// print assistant. Results are 0 or the utility library's codes (-740,
// -744).

// -740 unless the model text is given and both lists are empty; otherwise
// EnumPrintersOfModel's result.
int32_t GetPrintersOfModel(const char16_t* model, CISStringList* names, CISStringList* ports);

// Adds every local printer and printer connection whose model name equals
// model (with case) to names, and its port text to ports: the spooler's port
// list without its last ':', cut to 255 characters, or empty when it cannot
// be read. At most 255 printers. The result of the last port read, or -740
// when the printers cannot be listed.
int32_t EnumPrintersOfModel(const char16_t* model, CISStringList* names, CISStringList* ports);

// How a driver's "Driver" value names this system's kernel module.
enum class SystemDriver {
  kExact,   // equals "KGRAPH.DLL", without regard to case
  kPrefix,  // begins with "KGRAPH", without regard to case
};

// The models of the printer drivers installed for this system, in the
// registry's order.
std::vector<std::u16string> SystemModels(SystemDriver match);

// The printer chosen when the status monitor is started without a printer:
// the one "curprinter" names, when it is installed with that port; else the
// first printer and port of the first installed model.
struct PrinterChoice {
  std::u16string model, printer, port;
};
// False when no printer of the system is installed.
bool ChooseInstalledPrinter(PrinterChoice* choice);

// "curprinter": the printer and port of the last shown context. False unless
// both parts are there.
bool ReadCurrentPrinter(std::u16string* printer, std::u16string* port);
int32_t WriteCurrentPrinter(const std::u16string& printer, const std::u16string& port);

// The status dialog's window of a context in "VglWndHandles" of
// "WATCHER.INI", under the key "printer,port"; 0 after the dialog is gone.
int32_t StoreStatusDialogHandle(const std::u16string& printer, const std::u16string& port, uint32_t window);
uint32_t ReadStatusDialogHandle(const std::u16string& printer, const std::u16string& port);
