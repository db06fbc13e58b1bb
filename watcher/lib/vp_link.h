#pragma once
#include <cstdint>

#include "engine/devstate.h"
#include "engine/port_type.h"
#include "engine/virtual_printer.h"

struct PrinterContext;

// The status monitor's only way to the printer: one per context, attached to
// the engine's virtual printer of the context's port and model. Operations
// answer -2 while the link is not valid, unless stated otherwise.
class VirtualPrinterLink {
 public:
  static constexpr int32_t kNotValid = -2;
  static constexpr int32_t kNoStatusPort = -1101;  // a port type without printer status
  static constexpr uint32_t kStateErrorText = 62;  // the printer's error text is to be read
  static constexpr uint32_t kShownOnce = 0x221B0052;

  // Stores the names, reads the printer's model and attaches on port types 1
  // and 5; the status (0, the engine's, or -1101) goes to *status.
  VirtualPrinterLink(PrinterContext* context, PORTTYPE port_type, const char16_t* port, const char16_t* printer,
                     uint32_t value, int32_t* status = nullptr);
  // Releases the engine's printer.
  ~VirtualPrinterLink();
  VirtualPrinterLink(const VirtualPrinterLink&) = delete;
  VirtualPrinterLink& operator=(const VirtualPrinterLink&) = delete;

  bool Valid() const { return printer_ && model_[0] && port_[0]; }
  bool TrapsEnabled() const { return trapsEnabled_ != 0; }
  bool Network() const { return network_ != 0; }
  const char16_t* Model() const { return model_; }
  VirtualPrinter* Printer() const { return printer_; }

  // Only while traps are off; the engine's status.
  int32_t EnableTraps(uint32_t window, uint32_t message);
  // Only while traps are on.
  int32_t DisableTraps(uint32_t window);
  // The engine's state with the status monitor's filter: state 62 clears the
  // code (the printer's error text gives it); a code shown once already for
  // this context is cleared with its state.
  int32_t FindState(_devstate* state, uint32_t window, uint32_t query);
  // resource_file: the printer-resource file name of the model.
  int32_t Control(uint32_t code, uint32_t value, const char16_t* resource_file);
  // 900 busy, 901 free; asked of the engine even without a valid link.
  int32_t Busy() const;
  int32_t UpdateAlignPens(uint16_t value) const;
  int32_t AddEvent(EVENT_TYPE event);
  int32_t DeleteEvent(EVENT_TYPE event);
  int32_t ClearEventList();
  // Non-zero when the engine supports the feature; 0 without a valid link.
  int32_t SupportsTamber();

 private:
  VirtualPrinter* printer_ = nullptr;
  uint32_t network_ = 0;
  uint32_t trapsEnabled_ = 0;
  [[maybe_unused]] uint32_t value_ = 0;  // given at creation; kept, never read
  char16_t model_[64] = {};
  char16_t port_[128] = {};
  [[maybe_unused]] PORTTYPE portType_ = kPortNone;  // kept; the network flag is what is read
  PrinterContext* context_ = nullptr;
  char16_t printerName_[260] = {};
};
