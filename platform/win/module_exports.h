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
