#pragma once
// A module whose entry names ELF symbols cannot carry (names with '@',
// twins of one entry under two names) lists them in an export table; the
// module loader consults it before dlsym.
//
//   BREVANT_EXPORT_TABLE({"_HTInit@12", reinterpret_cast<void*>(&HTInit)},
//                        {"HTInit", reinterpret_cast<void*>(&HTInit)})

struct BrevantExport {
  const char* name;
  void* address;
};

#define BREVANT_EXPORT_TABLE_SYMBOL "BrevantExportTable"

#define BREVANT_EXPORT_TABLE(...)                                                          \
  extern "C" __attribute__((visibility("default"))) const BrevantExport* BrevantExportTable() { \
    static const BrevantExport table[] = {__VA_ARGS__, {nullptr, nullptr}};                \
    return table;                                                                          \
  }

// A module may define an entry routine, as a DLL has one: the loader calls
// it with the module once the module is loaded (reason 1, answering 0 fails
// the load) and just before the module is unloaded (reason 0). It runs
// outside the loader's lock, so it may load and free other modules.
#define BREVANT_MODULE_ENTRY_SYMBOL "BrevantModuleEntry"
enum : int { kBrevantModuleDetach = 0, kBrevantModuleAttach = 1 };
using BrevantModuleEntryFn = int (*)(void* module, int reason);
