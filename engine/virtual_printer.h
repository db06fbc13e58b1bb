#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

class PrinterCaps;
struct DeviceContext;

// One printer model on one port inside a process, shared through the
// registry by every job and by the status monitor. This is the object's
// identity and capabilities; its job, page and printer-control operations
// build on them.
class PRNCORE_API VirtualPrinter {
 public:
  // Copies the names (an absent printer name is empty) and takes the
  // capability object of the printer and port; a failure to get it is
  // reported through status and leaves the object without capabilities.
  VirtualPrinter(const char16_t* port, const char16_t* output_port, const char16_t* model, const char16_t* printer,
                 int32_t* status);
  ~VirtualPrinter();
  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  // Nothing to do for a new context: 0.
  int32_t DCInitialize(DeviceContext* context);

  PrinterCaps* Capabilities() const { return capabilities_; }
  const char16_t* Port() const { return port_; }
  const char16_t* OutputPort() const { return outputPort_; }
  const char16_t* Model() const { return model_; }
  const char16_t* PrinterName() const { return printerName_; }

 private:
  PrinterCaps* capabilities_ = nullptr;
  char16_t port_[128] = {};
  char16_t outputPort_[128] = {};
  char16_t model_[128] = {};
  char16_t printerName_[260] = {};
};
