// A status monitor of its own for the port-lock tests: takes and releases
// the lock of one context on LPT1: the given number of times, then ends 0.
#include <cstdlib>
#include <cstdio>

#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: watcher_lock_contender ROUNDS\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  PrinterContext context;
  context.Attach(u"Office", u"LPT1:");
  PortLockTable table(1, {[](PrinterContext& c, bool) { c.lockHeld = 1; },
                          [](PrinterContext& c, bool) { c.lockHeld = 0; }});
  if (!table.Valid() || !table.AssignIndex(context)) return 3;
  for (int i = 0; i < rounds; ++i) {
    if (table.Take(context, true) != 1) return 4;
    if (!table.Release(context, true)) return 5;
  }
  return 0;
}
