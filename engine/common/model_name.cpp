/*
 * Looks up a printer's model name through PerPrinter, falling back to the printer name itself.
 */
#include "engine/common/model_name.h"

#include "comsvc/cs_string.h"
#include "comsvc/cs_system.h"
#include "engine/common/per_printer.h"

void ModelNameOfPrinter(const char16_t* printer_name, char16_t* buffer, uint32_t size) {
  // From bytes to 16-bit characters: 65 bytes hold 32, and below 2 bytes nothing is written.
  const uint32_t chars = size / 2;
  if (!buffer || chars == 0) return;
  buffer[0] = 0;
  if (!printer_name) return;
  if (CSGetOSVersion() != kCSWin31) {
    int32_t st = 0;
    PerPrinter printer(&st, u"", printer_name);
    if (st == 0 && printer.GetInfo(PerPrinter::kModelName, buffer, chars) == 0) return;
  }
  CSiStrncpy(buffer, printer_name, chars);
}
