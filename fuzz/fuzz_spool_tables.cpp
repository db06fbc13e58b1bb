// The spooler's printer and port tables are JSON files of the root: any
// bytes in them are read or refused whole, and a table that cannot be read
// is never overwritten.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/spooler/port_table.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchRoot root("fuzz-spool-tables-");
  // The input is the printer table, then after a 0xFF byte the port table.
  size_t split = 0;
  while (split < size && data[split] != 0xFF) ++split;
  const std::string printers = (win::SpoolDir() / "printers.json").string();
  const std::string ports = (win::SpoolDir() / "ports.json").string();
  fuzz::WriteInput(printers, data, split);
  fuzz::WriteInput(ports, data + (split < size ? split + 1 : size), split < size ? size - split - 1 : 0);

  std::vector<spl::PrinterRecord> list;
  const uint32_t listed = spl::ListPrinters(&list);
  for (const spl::PrinterRecord& p : list) {
    spl::PrinterRecord found;
    (void)spl::FindPrinter(p.name, &found);
  }
  std::vector<spl::PortRecord> port_list;
  (void)spl::ListPorts(&port_list);

  const auto before = win::ReadFile(printers);
  const uint32_t added = spl::AddPrinter({u"Fuzz Printer", u"LPT1:", u"Brevant 600", {}, {}});
  if (listed != 0 && added == 0) __builtin_trap();  // an unreadable table was written over
  if (listed != 0 && win::ReadFile(printers) != before) __builtin_trap();
  return 0;
}
