#include "watcher/lib/printer_context.h"

#include <string>

#include "engine/bidi.h"
#include "monitor/monitor.h"
#include "platform/ui/gdi.h"
#include "platform/win/clock.h"
#include "platform/win/identity.h"
#include "watcher/lib/retry_timer.h"
#include "watcher/lib/spooler_watch.h"
#include "watcher/lib/vp_link.h"

PrinterContext::PrinterContext() {
  CopyBounded(jobComputer, win::ComputerName().c_str());
  CopyBounded(jobUser, win::UserName().c_str());
}
PrinterContext::~PrinterContext() { Destroy(); }

void PrinterContext::OpenMonitorClients() {
  std::u16string name = std::u16string(printerName) + u" - " + portName;
  if (!errorClient) errorClient = Monitor::MonUseMonitor(name.c_str());
  name += u" - Preview";
  if (!previewClient) previewClient = Monitor::MonUseMonitor(name.c_str());
  name += u" - JobNotify";
  if (!notifyClient) notifyClient = Monitor::MonUseMonitor(name.c_str());
}

void PrinterContext::Destroy() {
  CloseSpoolerWatch(*this);
  for (ui::HFONT* font : {&fontNormal, &fontBold}) {
    if (*font) ui::DeleteObject(*font);
    *font = nullptr;
  }
  StopRetryTimer(*this);
  link.reset();
  for (MonitorClient* client : {&errorClient, &previewClient, &notifyClient}) {
    if (*client) Monitor::MonFreeMonitor(*client);
    *client = nullptr;
  }
}

void PrinterContext::Attach(const char16_t* printer, const char16_t* port) {
  CopyBounded(printerName, printer);
  CopyBounded(portName, port);
  printerRemote = printerName[0] == u'\\' && printerName[1] == u'\\';
}

void PrinterContext::NoteServerJob() {
  if (portType != kPortNetwork || usbPort || printerRemote) return;
  serverJob = 1;
  serverSpoke = 0;
  serverJobTick = win::GetTickCount64();
}

void PrinterContext::HearServerJob() {
  if (!serverJob) return;
  serverSpoke = 1;
  serverJobTick = win::GetTickCount64();
}

bool PrinterContext::AwaitsServerJob() const {
  return serverJob && (!serverSpoke || win::GetTickCount64() - serverJobTick < kServerSilenceMs);
}

bool PrinterContext::Idle() const {
  // A network printer's monitor stays while a partner's job notice is
  // active, or while its own job waits at the server (whose word of the
  // job reaches this computer only while the monitor runs); otherwise it
  // ends after its job as any other does (the next job starts it again).
  if (portType == kPortNetwork && !usbPort && (networkNotice || AwaitsServerJob())) return false;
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
  // The engine's bidirectional settings are kept by model, not by the name
  // the user gave the printer.
  if (portType == kPortParallel && link->Model()[0]) bidiEnabled = BidiEnabled(link->Model(), portName) != 0;
  if (portType == kPortNetwork) netBidiEnabled = NetBidiEnabled(link->Model(), portName) != 0;
  return link->Valid() || (portType != kPortParallel && portType != kPortNetwork);
}
