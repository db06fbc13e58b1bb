#pragma once
// The modeless status dialog of a printer context: created from template
// 163 as a child of the main window, it polls the engine and the spooler on
// the main window's ticks and shows the printer's state in words, a
// picture, a progress value and the job line.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "monitor/mon_client.h"
#include "platform/ui/types.h"
#include "watcher/lib/status_poll.h"

struct PrinterContext;
class MaintenanceSequences;
class PortLockTable;
class RemoteLink;

inline constexpr uintptr_t kTickTimerId = 1;
inline constexpr ui::UINT kWmEngineGone = 0x400 + 7;
inline constexpr ui::UINT kWmPaintIconic = 0x400 + 11;  // from the main window's WM_PAINT
inline constexpr ui::UINT kWmErrorButton = 0x400 + 12;
inline constexpr ui::UINT kWmErrorDialogMade = 0x400 + 14;
inline constexpr ui::UINT kWmInfoDialogClosed = 0x400 + 16;
inline constexpr ui::UINT kWmInfoDialogMade = 0x400 + 17;
inline constexpr ui::UINT kWmJobNoticeAtoms = 0x400 + 27;  // lParam: the atom of a job notice
inline constexpr ui::UINT kWmTaskEnded = 0x400 + 32;
inline constexpr ui::UINT kWmPageSent = 0x400 + 36;
inline constexpr ui::UINT kWmJobStarted = 0x400 + 62;
inline constexpr ui::UINT kWmJobEnded = 0x400 + 63;
inline constexpr ui::UINT kWmForwardToMain = 0x400 + 21;
inline constexpr ui::UINT kWmSwitchPrinter = 0x400 + 35;  // to the main window: the printer box's text
inline constexpr ui::UINT kWmJobCode = 0x400 + 61;
inline constexpr ui::UINT kWmJobAddEvent = 0x400 + 64;
inline constexpr ui::UINT kWmJobDeleteEvent = 0x400 + 65;
inline constexpr ui::UINT kWmJobTextClear = 0x400 + 66;
inline constexpr ui::UINT kWmPreviewJob = 0x400 + 70;      // GFXDRV: a job with preview starts
inline constexpr ui::UINT kWmPreviewStarts = 0x400 + 71;   // GFXDRV: the preview starts
inline constexpr ui::UINT kWmMessageBoxMade = 0x400 + 72;
inline constexpr ui::UINT kWmMessageBoxClosed = 0x400 + 73;
inline constexpr ui::UINT kWmJobNotifyMade = 0x400 + 74;
inline constexpr ui::UINT kWmJobNotifyClosed = 0x400 + 75;

// What the dialog needs of the program: every context (for the printer
// box), the picture ranges of the printer-resource module and the port-lock
// table (for the retry timer's re-take; may be null).
struct StatusDialogSetup {
  PrinterContext* context = nullptr;
  std::vector<PrinterContext*> contexts;
  PictureRanges ranges{};
  PortLockTable* locks = nullptr;
  MonitorClient vglClient = nullptr;  // the program's client for dialogs of no printer
  RemoteLink* remote = nullptr;       // the network side; null: the monitor works locally
  MaintenanceSequences* sequences = nullptr;  // the commands 1200-1213; null: none run
};

// Creates the dialog (template 163 of the printer-resource module or
// RESPACK) under `parent`, stores its handle in the context and under
// "VglWndHandles"; null when the template is missing or the dialog cannot
// be made. `setup` must outlive the dialog.
ui::HWND CreateStatusDialog(StatusDialogSetup* setup, ui::HWND parent);

// The part of the status dialog that the main window shows (its client
// area): the whole dialog with the preview shown, else the dialog up to the
// preview's edge (item 955).
ui::SIZE StatusDialogShownSize(ui::HWND dialog, bool preview);

// Tells that a job is done: with an active job notice the partner that sent
// the job hears it (kind 4); else, when "Common"/"JobDone" is on, a beep and
// the job-notification dialog, or one more job counted in the one open.
void JobDoneNotice(PrinterContext& context, RemoteLink* remote = nullptr);

// The notice that a job with preview starts: a message box on the preview
// client (strings 3821 and 3822) that the preview's start closes.
void ShowPreviewNotice(PrinterContext& context);

// The local time as the job notices show it: now, or at `when`.
std::u16string NowText();
std::u16string TimeText(std::time_t when);

// The status text of the context as the dialog shows it.
std::u16string StatusText(const PrinterContext& context);
// The job line: "user on computer: document", empty without a job.
std::u16string JobLine(const PrinterContext& context);
