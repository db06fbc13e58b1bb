#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/common/devmode.h"
#include "engine/devstate.h"
#include "engine/port_type.h"
#include "monitor/mon_client.h"
#include "platform/spooler/job_info.h"
#include "platform/ui/types.h"

class VirtualPrinterLink;

// Copies text into a fixed field of the context, cut to fit and terminated.
template <size_t N>
void CopyBounded(char16_t (&field)[N], const char16_t* text) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < N; ++i) field[i] = text[i];
  field[i] = 0;
}

// Everything the status monitor knows about one printer-and-port pair of its
// model. The status dialog's and the network notices' fields join as those
// are built.
struct PrinterContext {
  char16_t jobComputer[80] = {};  // whose job is shown: starts as the own computer
  char16_t jobUser[80] = {};      // and user
  ui::HWND errorDialog = nullptr;  // this printer's modeless error dialog,
  ui::HWND infoDialog = nullptr;   // information dialog
  ui::HWND messageBox = nullptr;   // and message box
  ui::HWND sequenceDialog = nullptr;  // the open maintenance-sequence dialog
  ui::HWND jobNotifyDialog = nullptr;  // the open job-notification dialog
  char16_t printerName[260] = {};
  char16_t portName[128] = {};
  uint16_t activity = 0;         // 0 idle, 1 job, 2 cleaning, 3 test page, 9 cable test, 10 no status, 11 pen alignment
  uint32_t inTick = 0;           // re-entrancy marks of the tick
  uint32_t inRefresh = 0;        // and of the refresh
  uint16_t pictureCounters[6] = {};  // the cycling step of each status-picture range
  uint16_t pollCounter = 0;      // ticks to the next poll of the engine
  uint16_t currentPicture = 0;   // the status picture shown
  uint8_t iconicPhase = 0;       // which of the two icons the iconic window shows next
  uint16_t eventSource = 1;      // the code came from 1 the printer's error text, 2 the job's text
  uint32_t shownCode = 0;        // the code last given to the error dialog
  uint32_t jobTextPending = 0;   // a shown error no job's status text holds yet (no job was known, or
                                 // the spooler did not take the text)
  uint8_t okTextPending = 0;     // the printer's OK that the shown job's status text does not hold yet
  int16_t modelIndex = -1;       // the program's model, as DLGSVC counts models
  // The network notice data: the tick stamp of the last notice, the
  // connection, the printer and port as the partner knows them, the own
  // name of the connection, the partner named by a job notice and its copy.
  uint16_t netStamp = 0;
  uint8_t connection = 0;
  char netPrinter[260] = {};
  char netPort[128] = {};
  char netOwnName[17] = {};
  char partnerName[17] = {};
  char partnerCopy[17] = {};
  char jobIdText[256] = {};       // the job id text of the shown network job
  uint32_t networkSession = 0;    // the context's network link is open
  uint32_t networkNotice = 0;     // a job notice (WM_USER+27) is active
  // A job of this computer went out on this network port and its server
  // has not said that it is done; whether the server has spoken since the
  // job went out, and the tick of its last word.
  uint32_t serverJob = 0;
  uint32_t serverSpoke = 0;
  uint64_t serverJobTick = 0;
  uint32_t jobStamp = 0;          // the job's time stamp, from its job id text
  // The print server's last word on this network port's printer gave state
  // 0 (no error): the state the monitor reads there is the server's.
  uint32_t serverSaysClear = 0;
  uint32_t refusedCode = 0;      // a code shown by another path: no status error meanwhile
  uint32_t statusReading = 0;    // status reading enabled
  uint32_t lockHeld = 0;         // this context holds the port lock
  _devstate devState{};
  ui::HWND statusDialog = nullptr;  // hears the engine's trap events
  // The monitor clients of DLGSVC's dialogs: "printer - port" for errors,
  // then " - Preview" and " - JobNotify" appended.
  MonitorClient errorClient = nullptr;
  MonitorClient previewClient = nullptr;
  MonitorClient notifyClient = nullptr;
  // The progress the display shows (and a network partner hears).
  uint8_t pendingPages = 0;
  uint32_t progressStart = 0;
  uint32_t progressEnd = 0;
  uint32_t progressCurrent = 0;
  std::unique_ptr<VirtualPrinterLink> link;
  PORTTYPE portType = kPortParallel;  // 1 until read
  uint32_t sequence = 0;          // a maintenance command was requested
  uint32_t controlTask = 0;       // the control task runs
  uint32_t taskCancelled = 0;     // the user cancelled the running sequence
  uint32_t lockObtained = 0;
  uint32_t usbPort = 0;
  uintptr_t retryTimer = 0;       // id of the running retry timer, 0 none
  uint32_t retryTicks = 0;        // its ticks so far
  uint32_t relock = 0;            // re-taking the port lock
  uint32_t bidiEnabled = 0;       // port type 1
  uint32_t netBidiEnabled = 0;    // port type 5
  uint32_t cancelRequested = 0;
  // The pen-alignment choices; the starting values mean "not chosen".
  int32_t alignX = -959;
  int32_t alignY = -951;
  int32_t alignZ = -951;
  uint32_t printerRemote = 0;    // the printer name begins with two backslashes
  uint32_t shown221B = 0;        // the code 0x221B0052 was shown once
  uint32_t jobOtherComputer = 0;  // the shown job comes from another computer
  uint32_t jobRemoteOwner = 0;    // a remote printer's job is this computer's
  uint32_t devModeAvailable = 0;
  int32_t jobId = -1;             // the shown job, -1 none
  // The job whose end the engine said, which its queue may list as
  // printing a while longer (its program ends it there): not shown again
  // meanwhile.
  int32_t finishedJob = -1;
  // The shown job left the queue before its engine's end came, and the job
  // after it is shown in its place: the end that comes next is the one of
  // the job that left, which its engine sent before it left.
  uint8_t endOwed = 0;
  char16_t jobTimeText[32] = {};  // its submission time, local
  // The shown job in the progress block's terms.
  uint16_t pagesSent = 0;
  uint16_t totalPages = 0;
  char16_t documentName[64] = {};
  uint32_t previewRedraw = 0;
  uint32_t queueEmpty = 1;
  uint32_t lookForJob = 1;
  DRIVERDEVMODE jobDevMode{};     // the job's device mode, for the preview
  uint32_t jobDoneNotice = 0;     // a network partner is to hear that the job is done
  spl::HANDLE spooler = nullptr;  // the printer's spooler handle
  spl::CHANGE_HANDLE change = nullptr;
  uint32_t jobsChanged = 1;
  int16_t lockIndex = -1;        // slot in the port-lock table, -1 none
  ui::HFONT fontNormal = nullptr;  // the status dialog's fonts, weights 400
  ui::HFONT fontBold = nullptr;    // and 700
  // Runs at the end of every job-display reset: the status dialog tells a
  // network partner and the test-automation notifier from here.
  std::function<void(PrinterContext&)> onJobDisplayReset;
  // Runs whenever an error is shown for this printer.
  std::function<void(PrinterContext&)> onErrorShown;
  // What the terminal was last told (terminal_lines.h): the job shown, the
  // error dialog's code and the information dialog's code.
  int32_t toldJob = -1;
  uint32_t toldCode = 0;
  uint32_t toldInfo = 0;
  uint32_t previewShown = 0;  // the main window is as wide as the preview needs
  // Sizes the main window to the current printer's preview (full width
  // while it is shown); runs when a pending preview redraw is done.
  std::function<void(PrinterContext&)> resizeMainWindow;

  // Every field zero or as noted; the job's computer and user are the own.
  PrinterContext();
  ~PrinterContext();
  PrinterContext(const PrinterContext&) = delete;
  PrinterContext& operator=(const PrinterContext&) = delete;

  // How long a client's monitor waits for more of its server's word once
  // the server has spoken of the job: while the server prints the job it
  // speaks on every poll. Before its first word there is no limit: the job
  // waits in the server's queue, of which nothing reaches this computer, as
  // long as the jobs ahead of it move on.
  static constexpr uint64_t kServerSilenceMs = 45ull * 60 * 1000;
  // A job of this computer starts or shows on the port: a local printer on
  // a network port (not USB) waits for its server's word of the job.
  void NoteServerJob();
  // The server spoke of the job: the silence is counted afresh.
  void HearServerJob();
  // The server said the job is done, or the job never left this computer:
  // nothing more is waited for.
  void ServerJobDone() { serverJob = 0; }
  bool AwaitsServerJob() const;

  // Whether the program may end as far as this context goes.
  bool Idle() const;
  // Whether the context may close on a close request.
  bool MayClose() const;

  // Reads the port type and USB flag, attaches the engine link and reads
  // whether two-way communication is allowed; false only when the link did
  // not attach on a port type with printer status (1 and 5).
  bool OpenEngineLink();

  // Copies both names (cut to their fields) and sets the remote flag.
  void Attach(const char16_t* printer, const char16_t* port);
  // Takes the three monitor clients named after the printer and port.
  void OpenMonitorClients();
  // Closes the spooler watch, deletes the fonts, stops the retry timer,
  // destroys the engine link and lets the monitor clients go.
  void Destroy();
};
