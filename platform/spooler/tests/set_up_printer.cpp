// Sets a printer up as a person's program does when it finds it missing:
// enters the driver, adds the printer, and takes one that another process
// added meanwhile as it is. Then the printer must be whole, its driver's
// installation value there. Exit 0 then; 1 when the printer cannot be
// added, 3 when it is there without its driver's value.
#include <cstdio>
#include <string>

#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_drivers.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/text.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::u16string printer = win::FromUtf8(argv[1]), driver = win::FromUtf8(argv[2]);
  if (spl::RegisterPrinterDriver(driver, u"KGRAPH.DLL", u"FAKESPL.DLL") != 0) return 1;
  spl::PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<char16_t*>(printer.c_str());
  info.pPortName = const_cast<char16_t*>(u"LPT1:");
  info.pDriverName = const_cast<char16_t*>(driver.c_str());
  if (spl::HANDLE h = spl::AddPrinterW(nullptr, 2, reinterpret_cast<const uint8_t*>(&info)))
    spl::ClosePrinter(h);
  else if (const uint32_t e = spl::GetLastError(); e != spl::ERROR_PRINTER_ALREADY_EXISTS) {
    std::fprintf(stderr, "set_up_printer: the printer cannot be added (error %u)\n", e);
    return 1;
  }
  spl::PrinterRecord record;
  if (spl::FindPrinter(printer, &record) != 0 || !record.FindValue(u"FakeSplEvent")) {
    std::fprintf(stderr, "set_up_printer: the printer is there without its driver's set-up\n");
    return 3;
  }
  return 0;
}
