#pragma once
// What the status monitor process knows for its whole life: its model, the
// start printer's capabilities and resources, the settings it read, its
// printer contexts and their status dialogs, the notification icon and the
// test-automation notifier. The program object owns it; the main window
// works on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/mon_client.h"
#include "platform/ui/types.h"
#include "watcher/lib/automation_notifier.h"
#include "watcher/lib/context_set.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/remote_link.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/lib/status_poll.h"
#include "watcher/lib/tray_icon.h"

class VPCapabilities;

inline constexpr uint16_t kUnknownModel = 254;

struct MonitorState {
  // The model, as DLGSVC counts models.
  std::u16string modelName;
  uint16_t modelIndex = kUnknownModel;
  int32_t osVersion = 0;
  std::u16string computerName, userName;
  std::string ownJobTag;  // tells this computer's and user's jobs apart
  MonitorClient vgl = nullptr;  // errors that belong to no printer
  std::u16string title;         // the main window's (string 1792)
  ui::COLORREF buttonFace = 0, buttonShadow = 0, buttonHighlight = 0;
  ui::HBRUSH faceBrush = nullptr;
  ui::HICON programIcon = nullptr;  // icon 124
  VPCapabilities* caps = nullptr;   // the start printer's, kept for the program's life
  char16_t resourceFile[32] = {};
  bool resourceTaken = false;
  bool jobDone = true;
  uint16_t nwJobs = 1;
  bool previewEnabled = false;
  bool networkNotices = false;
  bool jobTextNotices = false;
  bool systemTakeOver = false;
  bool windowed = false;
  bool restart = false;
  bool showAllowed = true;  // cleared by the preview start
  bool bidiRetry = true;
  int showCommand = 1;
  int32_t code = -1;  // the start's link code
  // The printer-resource items: menu id, test-page base, alignment and
  // cleaning variants, flags; the status-picture ranges.
  uint16_t resourceItems[5] = {};
  PictureRanges ranges{};
  ContextSet contexts;
  std::vector<std::unique_ptr<StatusDialogSetup>> dialogSetups;
  // Each context's maintenance sequences, which its status dialog runs.
  std::vector<std::unique_ptr<MaintenanceSequences>> sequences;
  size_t current = 0;
  std::unique_ptr<TrayIcon> tray;
  std::unique_ptr<AutomationNotifier> notifier;
  bool registered = false;
  // Told after the main window handled a start's request (show, printer or
  // link): the first is the monitor's own, after which the others' are
  // taken.
  std::function<void()> requestHandled;
  // The network side, when the program has one: closing every connection
  // at the end, and the notifications of WM_USER+40 (the block's address).
  std::function<void()> closeNetwork;
  std::function<ui::LRESULT(ui::HWND, ui::LPARAM)> networkNotice;
  // Declared after the contexts, so it is gone before them.
  std::unique_ptr<RemoteLink> remote;
  // Contexts that took their port before the network side was made: their
  // links open once it is.
  std::vector<PrinterContext*> linksToOpen;

  PrinterContext* Current() { return current < contexts.size() ? &contexts[current] : nullptr; }
  ui::HWND CurrentDialog() {
    PrinterContext* c = Current();
    return c ? c->statusDialog : nullptr;
  }
};
