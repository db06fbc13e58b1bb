#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"

// The status monitor's contexts: one per installed printer of its model and
// each port of that printer, with the port-lock table over them. The lock
// table goes before the contexts it points into.
struct ContextSet {
  std::vector<std::unique_ptr<PrinterContext>> contexts;
  std::unique_ptr<PortLockTable> lock;

  size_t size() const { return contexts.size(); }
  PrinterContext& operator[](size_t i) { return *contexts[i]; }
};

// What building the contexts asks of the program around it.
struct ContextSetSteps {
  PortLockTable::PortOps ports;                          // taking and releasing the port at a context
  std::function<bool(PrinterContext&)> createDialog;     // the context's status dialog; false when it fails
  std::function<void()> lockTableMissing;                // told when the port-lock table cannot be made
};

inline constexpr int32_t kBuildFailed = -1;

// Lists the printers of the model, makes and attaches one context per
// printer and port in list order, creates the lock table, assigns each
// context its lock index and opens its engine link, then creates the status
// dialogs. The number of contexts (0: no printer of the model), or
// kBuildFailed when the lock table, an engine link or a dialog fails.
int32_t BuildContexts(const char16_t* model, const ContextSetSteps& steps, ContextSet* set);

// The context shown first: the one named by the command line's printer and
// port when both are given, else the one "curprinter" names, else the first.
size_t ChooseCurrentContext(ContextSet& set, const std::u16string& printer, const std::u16string& port);
