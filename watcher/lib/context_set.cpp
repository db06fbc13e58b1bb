/*
 * Turns the installed printers of one model into monitor contexts and picks the one to show first.
 * The build runs in passes: attach every context, size the lock table by their count, give each
 * its lock index and engine link, then create the dialogs. A failed pass leaves the contexts
 * attached so far in the set.
 */
#include "watcher/lib/context_set.h"

#include <algorithm>

#include "watcher/printers/comma_list.h"
#include "watcher/printers/installed_printers.h"

int32_t BuildContexts(const char16_t* model, const ContextSetSteps& steps, ContextSet* set) {
  CISStringList names, ports;
  GetPrintersOfModel(model, &names, &ports);
  const uint8_t printers = std::min(names.Count(), ports.Count());
  for (uint8_t i = 1; i <= printers; ++i) {
    const uint32_t tokens = CountTokens(ports.Find(i));
    for (uint32_t j = 1; j <= tokens; ++j) {
      auto context = std::make_unique<PrinterContext>();
      context->Attach(names.Find(i), NthToken(ports.Find(i), j).c_str());
      set->contexts.push_back(std::move(context));
    }
  }
  // Returning here leaves set->lock as it was, since the table is sized by the number of contexts.
  if (set->contexts.empty()) return 0;
  set->lock = std::make_unique<PortLockTable>(set->size(), steps.ports);
  if (!set->lock->Valid()) {
    if (steps.lockTableMissing) steps.lockTableMissing();
    return kBuildFailed;
  }
  for (auto& context : set->contexts) {
    set->lock->AssignIndex(*context);
    if (!context->OpenEngineLink()) return kBuildFailed;
  }
  if (steps.createDialog)
    for (auto& context : set->contexts)
      if (!steps.createDialog(*context)) return kBuildFailed;
  return static_cast<int32_t>(set->size());
}

size_t ChooseCurrentContext(ContextSet& set, const std::u16string& printer, const std::u16string& port) {
  std::u16string want_printer = printer, want_port = port;
  // One empty name is enough to consult the current printer, so a printer given without its port
  // is not searched for alone.
  if ((want_printer.empty() || want_port.empty()) && !ReadCurrentPrinter(&want_printer, &want_port)) return 0;
  for (size_t i = 0; i < set.size(); ++i)
    if (want_printer == set[i].printerName && want_port == set[i].portName) return i;
  return 0;
}
