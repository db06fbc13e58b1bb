// A module for the loader tests: one plain entry and one listed under a
// name that an ELF symbol cannot carry.
#include "platform/win/module_exports.h"

extern "C" __attribute__((visibility("default"))) int TestModAnswer() { return 42; }

// The module the loader announced to the entry routine.
static void* g_self = nullptr;
extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void* module, int reason) {
  if (reason == kBrevantModuleAttach) g_self = module;
  return 1;
}
extern "C" __attribute__((visibility("default"))) void* TestModSelf() { return g_self; }

static int Twin(int x) { return x + 1; }

BREVANT_EXPORT_TABLE({"_TestModTwin@4", reinterpret_cast<void*>(&Twin)})
