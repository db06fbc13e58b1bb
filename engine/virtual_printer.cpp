#include "engine/virtual_printer.h"

#include "comsvc/cs_string.h"
#include "engine/printer_caps.h"

VirtualPrinter::VirtualPrinter(const char16_t* port, const char16_t* output_port, const char16_t* model,
                               const char16_t* printer, int32_t* status) {
  CSiStrncpy(port_, port, 128);
  CSiStrncpy(outputPort_, output_port, 128);
  CSiStrncpy(model_, model, 128);
  CSiStrncpy(printerName_, printer, 260);
  const int32_t st = GetPrinterCaps(printerName_, port_, &capabilities_);
  if (status) *status = st < 0 ? st : 0;
}

VirtualPrinter::~VirtualPrinter() = default;

int32_t VirtualPrinter::DCInitialize(DeviceContext*) { return 0; }
