#include "watcher/lib/maintenance.h"

#include "comsvc/cs_module.h"
#include "engine/common/settings_store.h"
#include "monitor/monitor.h"
#include "platform/cablechk/cablechk.h"
#include "platform/spooler/port_turn.h"
#include "platform/ui/window.h"
#include "watcher/lib/control_task_run.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/printout_turn.h"
#include "watcher/lib/pump_wait.h"
#include "watcher/lib/vp_link.h"

namespace {

// A step that could not reach the printer: no engine link, or no turn of
// the port for its printout.
constexpr uint32_t kNoLink = 0xFFFF;

// The steps that send the printer a printout: the three cleaning steps, an
// alignment page and the chosen offsets.
bool SendsPrintout(uint32_t code) { return code == 'n' || code == 'e' || code == 'f' || code == 'v' || code == 's'; }

// "CableTest" of the outside library, loaded from the printer-driver
// directory for the one call.
int32_t CallCableTest(const char16_t* port, const char16_t* printer) {
  CSModule module = nullptr;
  if (CSLoadLibrary(u"CABLECHK.DLL", &module) != 0 || !module) return kCableTestMissing;
  void* entry = nullptr;
  int32_t result = kCableTestMissing;
  if (CSGetProcAddress(module, "CableTest", &entry) == 0 && entry)
    result = reinterpret_cast<CableTestProc>(entry)(port, printer, 0, 0, 0, 1);
  CSFreeLibrary(module);
  return result;
}

}  // namespace

MaintenanceSequences::MaintenanceSequences(PrinterContext& context, const MaintenanceModel& model,
                                           ui::HWND status_dialog, PortLockTable* locks)
    : context_(context), model_(model), dialog_(status_dialog), locks_(locks), task_(new ControlTaskRun) {
  hooks_.dialog = [this](SequenceKind kind, const SequenceRun& run) { return RunSequenceDialog(kind, dialog_, run); };
  hooks_.error = [this](uint16_t line) {
    Monitor::MonDoError(context_.errorClient, kSequenceError, line, -1, dialog_, u"../stsfunc.cpp", 0);
  };
  hooks_.startTask = [this](uint16_t code) { return task_->Start(context_, model_, dialog_, code); };
  hooks_.waitTask = [this] { task_->Wait(context_, dialog_); };
  hooks_.wait = [](uint32_t ms) { WaitPumping(ms); };
  hooks_.cableTest = CallCableTest;
  hooks_.printoutTurn = [this] { return WaitForPrintoutTurn(context_, dialog_); };
}

MaintenanceSequences::~MaintenanceSequences() = default;

bool MaintenanceSequences::Run(uint32_t command) {
  if (command < kCmdClean || command > kCmdDeviceId) return false;
  context_.sequence = 1;
  // A cancel belongs to the sequence it ended.
  context_.taskCancelled = 0;
  running_ = true;
  struct Ended {
    bool& running;
    ~Ended() { running = false; }
  } ended{running_};
  switch (command) {
    case kCmdClean:
    case kCmdClean2:
      if (model_.cleanVariant == 1) Cleaning(false);
      if (model_.cleanVariant == 3) Cleaning(true);
      return true;
    case kCmdTestPage:
    case kCmdTestPage2:
      TestPage();
      return true;
    case kCmdBidiOn:
    case kCmdBidiOn2:
      BidiOn();
      return true;
    case kCmdBidiOff:
      BidiOff();
      return true;
    case kCmdCableTest:
      CableTest();
      return true;
    case kCmdAlign:
      if (model_.alignVariant == 2) {
        if (model_.alignThirdGroup)
          AlignmentA(118, 117, SequenceKind::AlignChoiceZ);
        else
          AlignmentA(116, 117, SequenceKind::AlignChoice);
      }
      if (model_.alignVariant == 3) AlignmentB();
      return true;
    case kCmdDeviceId:
      DeviceId();
      return true;
    default:
      return true;  // 1211 and the unused ids only mark the sequence
  }
}

uint32_t MaintenanceSequences::Step(uint32_t code, uint32_t value) {
  if (!context_.link || !context_.link->Valid()) return kNoLink;
  // Another writer may hold the port (a job that prints): the printout
  // waits for its turn here, while the monitor goes on, not inside the
  // engine's call.
  std::shared_ptr<spl::PortTurnLoan> turn;
  if (SendsPrintout(code) && !(turn = hooks_.printoutTurn())) return kNoLink;
  return static_cast<uint32_t>(context_.link->Control(code, value, model_.resourceFile.c_str()));
}

void MaintenanceSequences::SequenceStart(uint16_t activity) {
  context_.activity = activity;
  context_.devState.jobOpen = 1;
  context_.progressStart = 0;
  context_.progressEnd = 3000;
  context_.progressCurrent = 0;
  if (context_.statusDialog) ui::InvalidateRect(context_.statusDialog, nullptr, 1);
}

void MaintenanceSequences::TakeLock() {
  if (!locks_) return;
  // A context that owns its slot without the lock obtained (its last take or
  // sequence failed) would be answered without a new try: it lets go of the
  // port first, so the take below tries again.
  if (!context_.lockObtained) locks_->Release(context_, true);
  locks_->Take(context_, false);
}

void MaintenanceSequences::ReleaseLock() {
  if (locks_) locks_->Release(context_, false);
}

void MaintenanceSequences::Fail(uint16_t line) {
  context_.lockObtained = 0;
  hooks_.error(line);
}

bool MaintenanceSequences::RunTask(uint16_t code) {
  if (!hooks_.startTask(code)) return false;
  hooks_.waitTask();
  return true;
}

uint32_t MaintenanceSequences::Dialog(SequenceKind kind) {
  SequenceRun run;
  run.context = &context_;
  return hooks_.dialog(kind, run);
}

void MaintenanceSequences::NotifyAssistant() {
  int32_t status = 0;
  DriverSettings store(&status, u"MateHandle");
  std::u16string key = model_.modelName.substr(0, 63);
  const ui::HWND window = ui::HwndFromValue(status == 0 ? store.RetrieveDWord(key.c_str()) : 0);
  if (window && ui::IsWindow(window)) ui::PostMessageW(window, kAssistantNotice, 0, 0);
}
