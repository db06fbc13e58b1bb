#include "watcher/lib/printer_context.h"

#include "engine/bidi.h"
#include "platform/win/identity.h"
#include "watcher/lib/vp_link.h"

PrinterContext::PrinterContext() {
  CopyBounded(jobComputer, win::ComputerName().c_str());
  CopyBounded(jobUser, win::UserName().c_str());
}
PrinterContext::~PrinterContext() = default;

void PrinterContext::Attach(const char16_t* printer, const char16_t* port) {
  CopyBounded(printerName, printer);
  CopyBounded(portName, port);
  printerRemote = printerName[0] == u'\\' && printerName[1] == u'\\';
}

bool PrinterContext::Idle() const {
  if (portType == kPortNetwork && !usbPort) return false;
  switch (activity) {
    case 1: case 2: case 3: case 8: case 9: case 11:
      return false;
    default:
      break;
  }
  return devState.eventError != 0xA1100034 && !sequence && !controlTask && !devState.jobOpen && !retryTimer &&
         !errorDialog && !infoDialog && !messageBox && queueEmpty;
}

bool PrinterContext::MayClose() const {
  if (portType != kPortParallel) return true;
  return !((bidiEnabled && devState.jobOpen) || relock);
}

bool PrinterContext::OpenEngineLink() {
  portType = static_cast<PORTTYPE>(GetPrinterPortType(printerName, portName));
  usbPort = IsQrtUSBPort(portName) != 0;
  link = std::make_unique<VirtualPrinterLink>(this, portType, portName, printerName, 0);
  if (portType == kPortParallel) bidiEnabled = BidiEnabled(printerName, portName) != 0;
  if (portType == kPortNetwork) netBidiEnabled = NetBidiEnabled(printerName, portName) != 0;
  return link->Valid() || (portType != kPortParallel && portType != kPortNetwork);
}
