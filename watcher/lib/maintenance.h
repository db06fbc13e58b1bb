#pragma once
// The printer's maintenance sequences, run on the status dialog's commands
// 1200-1213: cleaning, pen alignment, test page, two-way communication on
// and off, the cable test and the device ID. Each walks the user through
// the sequence dialogs and drives the printer with control codes through
// the context's engine link; long printer jobs run in the control task
// WATCHTSK.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/types.h"
#include "watcher/lib/sequence_dialog.h"

struct PrinterContext;
class PortLockTable;
class ControlTaskRun;
namespace spl {
class PortTurnLoan;
}

// What the status monitor read of its model at start.
struct MaintenanceModel {
  std::u16string resourceFile;  // the printer-resource file name
  std::u16string modelName;     // key of "MateHandle", the help's model
  int16_t modelIndex = -1;
  uint16_t testPageBase = 0;    // the printer-resource items
  uint16_t alignVariant = 0;
  uint16_t cleanVariant = 0;
  bool alignThirdGroup = false;  // the capabilities' EncapsulatorData has bit 0x800
};

// The commands.
enum : uint32_t {
  kCmdClean = 1200, kCmdTestPage = 1201, kCmdBidiOn = 1205, kCmdBidiOff = 1206, kCmdClean2 = 1207,
  kCmdTestPage2 = 1208, kCmdCableTest = 1209, kCmdAlign = 1210, kCmdSequenceOnly = 1211, kCmdBidiOn2 = 1212,
  kCmdDeviceId = 1213
};

inline constexpr uint32_t kSequenceError = 0x14126221;
inline constexpr uint32_t kAssistantNotice = 0x400 + 31;  // WM_USER+31 to the print assistant
inline constexpr int32_t kCableTestMissing = -2525;

// Where a sequence meets the user and the world; tests replace them.
struct MaintenanceHooks {
  // A sequence dialog over the status dialog: the command that ended it.
  std::function<uint32_t(SequenceKind, const SequenceRun&)> dialog;
  // The sequence's error 0x14126221, from the source line given.
  std::function<void(uint16_t line)> error;
  // Starts WATCHTSK with the code: false when it could not start (or one
  // runs already).
  std::function<bool(uint16_t code)> startTask;
  // Waits, pumping messages, while the started task runs.
  std::function<void()> waitTask;
  // A wait of `ms` that keeps the windows responsive.
  std::function<void(uint32_t ms)> wait;
  // "CableTest" of CABLECHK: its answer, kCableTestMissing without it.
  std::function<int32_t(const char16_t* port, const char16_t* printer)> cableTest;
  // Waits for the port's turn before a step that sends the printer a
  // printout, keeping the windows running (printout_turn.h): the loan that
  // the printout prints in, or null when the wait ended without the turn.
  std::function<std::shared_ptr<spl::PortTurnLoan>()> printoutTurn;
};

class MaintenanceSequences {
 public:
  // `locks` decides the port; `status_dialog` owns the dialogs and hears
  // WATCHTSK's reports.
  MaintenanceSequences(PrinterContext& context, const MaintenanceModel& model, ui::HWND status_dialog,
                       PortLockTable* locks);
  ~MaintenanceSequences();
  MaintenanceSequences(const MaintenanceSequences&) = delete;
  MaintenanceSequences& operator=(const MaintenanceSequences&) = delete;

  // Runs the command's sequence; false for a command that is none of them.
  bool Run(uint32_t command);
  // A sequence of this printer runs: its dialogs and waits run the windows'
  // messages, so a command may come meanwhile.
  bool Running() const { return running_; }
  MaintenanceHooks& hooks() { return hooks_; }

  // The device ID shown as dialog 180 would show it (see device_id_text.h).
  void DeviceId();

 private:
  // A control code through the engine link: its answer, 0xFFFF without a
  // valid link. Bit 15 set is a failure.
  uint32_t Step(uint32_t code, uint32_t value = 0);
  static bool Failed(uint32_t result) { return (result & 0x8000) != 0; }
  void SequenceStart(uint16_t activity);
  void TakeLock();
  void ReleaseLock();
  // Clears the lock-obtained flag and shows the sequence's error.
  void Fail(uint16_t line);
  bool RunTask(uint16_t code);
  // After the test page's or status reporting's task: the job display is
  // reset as when the engine's printer goes.
  void TaskDone();
  void NotifyAssistant();
  uint32_t Dialog(SequenceKind kind);

  void Cleaning(bool variant_b);
  void AlignmentA(uint16_t first_code, uint16_t second_code, SequenceKind choice);
  void AlignmentB();
  void TestPage();
  void BidiOn();
  void BidiOff();
  void CableTest();

  PrinterContext& context_;
  MaintenanceModel model_;
  ui::HWND dialog_;
  PortLockTable* locks_;
  std::unique_ptr<ControlTaskRun> task_;
  MaintenanceHooks hooks_;
  bool running_ = false;
};
