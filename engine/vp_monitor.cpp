// A virtual printer and the status monitor program: starting and stopping
// it, the cable test whose outcome it keeps, and the user's warnings.
#include <string>

#include "comsvc/cs_module.h"
#include "comsvc/cs_system.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/engine_status.h"
#include "engine/port_type.h"
#include "engine/printer_caps.h"
#include "engine/virtual_printer.h"
#include "platform/win/message_box.h"
#include "platform/win/window_post.h"

namespace {

constexpr char16_t kMonitorProgram[] = u"WATCHER.EXE";
constexpr char16_t kCableModule[] = u"CABLECHK";
constexpr char kCableEntry[] = "CableTest";
constexpr char16_t kCableKey[] = u"CableTest";
// "CableTest" values: the test failed once and is not run again; a cable
// confirmed for two-way use.
constexpr uint16_t kCableFailed = 1;
constexpr uint16_t kCableConfirmed = 2;

// CABLECHK's entry: port, model and four values; negative when the cable
// failed. The type is the one CABLECHK defines its entry with: a call
// through any other is undefined.
using CableTestFn = int32_t (*)(const char16_t* port, const char16_t* model, uint32_t, uint32_t, uint32_t, uint32_t);

// Message-box style of the warnings: an OK button, the warning icon, modal
// for the task and above every other window.
constexpr uint32_t kWarningBox = win::kMbOk | 0x30 | 0x2000 | 0x40000;

constexpr char16_t kBannerText[] =
    u"You selected BANNER printing.\n Please ensure that you have inserted \n the banner paper for printing.\n "
    u"Press OK to continue printing.";
constexpr char16_t kTwoSidedText[] =
    u"You have selected DOUBLE-SIDED printing. \n After the printer has stopped printing, please re-insert the "
    u"pages. \n Press OK to continue printing.";

bool WatchedPortType(int32_t type) {
  return type == kPortParallel || type == kPortSerial || type == kPortDirect || type == kPortNetwork;
}

// Makes sure the printer's "VGLEnable" device setting exists (2 when it did
// not); a printer whose settings cannot be opened is left alone.
void EnsureMonitorSetting(const char16_t* port, const char16_t* printer) {
  int32_t status = 0;
  PerPrinter who(&status, port, printer);
  if (status < 0) return;
  DeviceSettings settings(&status, who);
  if (status < 0 || !settings.IsOpen()) return;
  uint16_t def = 2;
  settings.RetrieveOrStoreWord(u"VGLEnable", def);
}

}  // namespace

int32_t VirtualPrinter::StartVGL(const char16_t* output_port, int32_t) {
  const char16_t* port = output_port ? output_port : u"";
  if (!WatchedPortType(GetPrinterPortType(printerName_, port))) return kEngOk;
  EnsureMonitorSetting(port, printerName_);
  EncapsulatorData data{};
  const int32_t status = capabilities_ ? capabilities_->GetEncapsulatorData(&data) : kEngBadArg;
  if (status < 0) return status;
  // The monitor takes the port and the printer joined by a comma as its one
  // argument; neither name can hold a comma.
  std::u16string target(port);
  target += u',';
  target += printerName_;
  const int32_t show = CSGetOSVersion() == 1 ? 2 : 0;
  return CSCreateProcess({kMonitorProgram, target}, show, 0) < 0 ? kEngStartFailed : kEngOk;
}

int32_t VirtualPrinter::StopVGL() {
  if (const DEWindow window = trapWindow_.load())
    win::PostWindowMessage(static_cast<uint32_t>(window), kMsgMonitorStop, 0, 0);
  return kEngOk;
}

int32_t VirtualPrinter::DoCableTest(const char16_t* model, const char16_t* printer, const char16_t* port) {
  uint16_t cable = 0;
  ReadWatcherIniWord(port, printer, kCableKey, &cable);
  if (cable == kCableFailed || cable == kCableConfirmed) return 0;
  CSModule module = nullptr;
  if (CSLoadLibrary(kCableModule, &module) < 0) return kEngStartFailed;
  int32_t result = 0;
  void* entry = nullptr;
  std::shared_ptr<DeviceEncapsulator> enc = Encapsulator();
  if (CSGetProcAddress(module, kCableEntry, &entry) >= 0 && enc) {
    if (reinterpret_cast<CableTestFn>(entry)(port, model, 0, 0, 1, 1) >= 0) {
      result = 1;
    } else {
      WriteWatcherIniWord(port, printer, kCableKey, kCableFailed);
    }
    enc->FreeIO();
  }
  CSFreeLibrary(module);
  return result;
}

int32_t VirtualPrinter::BlockData(char16_t character, const char16_t* title) {
  win::ShowMessageBox(0, character == u' ' ? kBannerText : kTwoSidedText, title, kWarningBox);
  return kEngOk;
}
