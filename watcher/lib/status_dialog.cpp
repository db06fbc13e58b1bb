/*
 * Runs the status dialog of one printer context: window messages enter through StatusDialogProc,
 * change the context's fields and redraw the items from them. Status codes arrive by timer ticks,
 * traps and job messages and pass through HandleCode or Refresh, where a code becomes either an
 * information dialog or the shown status. The setup given at creation is kept in the window's
 * DWLP_USER slot, so helpers that hold just a context reach the remote link through its dialog
 * handle. Waits in here run window messages, so handlers can be entered again while an earlier one
 * is still at work.
 */
#include "watcher/lib/status_dialog.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "comsvc/cs_draw.h"
#include "comsvc/cis_store.h"
#include "monitor/info_dlg.h"
#include "monitor/info_dlgs.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "watcher/lib/info_dialog.h"
#include "watcher/lib/network_job_text.h"
#include "watcher/lib/remote_link.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/pump_wait.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/retry_timer.h"
#include "watcher/lib/spooler_watch.h"
#include "watcher/lib/status_iconic.h"
#include "watcher/lib/status_menu.h"
#include "watcher/lib/status_preview.h"
#include "watcher/lib/terminal_lines.h"
#include "watcher/lib/vp_link.h"
#include "watcher/printers/installed_printers.h"

using namespace ui;

namespace {

constexpr int kCancelItem = 919, kPanelItem = 920, kPictureItem = 922, kPrinterBox = 943, kJobLineItem = 944;
constexpr int kNoteItem = 953, kLogoItem = 954, kStatusTextItem = 956, kIconItem = 958, kNote2Item = 965;
constexpr uint32_t kQueryOk = 8, kQueryRetry = 9, kQueryCancel = 7, kQueryErrorText = 19;

// A string that cannot be loaded comes back empty, so callers use the result without a test.
std::u16string Respack(uint32_t id) {
  char16_t text[256];
  return Monitor::MonLoadString(id, text, 256) > 0 ? std::u16string(text) : std::u16string();
}

// Fills "%s" and "%d" in order with the given texts; nothing else of the
// format is read, so a resource text can never reach for missing values.
std::u16string Fill(const std::u16string& format, std::initializer_list<std::u16string> values) {
  std::u16string out;
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u's' || format[i + 1] == u'd')) {
      // A placeholder without a value vanishes: "%s on %s" with the one value "A" gives "A on ". A
      // percent sign before any other character is copied as it stands.
      if (next != values.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::u16string Number(long value) {
  std::u16string s;
  // to_string gives just digits and a minus sign, so widening each char is enough.
  for (char c : std::to_string(value)) s.push_back(static_cast<char16_t>(c));
  return s;
}

StatusDialogSetup* SetupOf(HWND dialog) {
  return reinterpret_cast<StatusDialogSetup*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Invalidating the panel also covers the status words and the icon, because DrawPanel renews both.
void Redraw(PrinterContext& c) {
  if (!c.statusDialog) return;
  SetDlgItemTextW(c.statusDialog, kJobLineItem, JobLine(c).c_str());
  // The iconic main window shows the status itself (kWmPaintIconic).
  if (HWND main = GetParent(c.statusDialog); main && IsIconic(main)) InvalidateRect(main, nullptr, 1);
  else InvalidateRect(GetDlgItem(c.statusDialog, kPanelItem), nullptr, 1);
  InvalidateRect(GetDlgItem(c.statusDialog, kPictureItem), nullptr, 1);
}

// Null without a dialog and when the monitor works locally, so callers test the result.
RemoteLink* RemoteOf(const PrinterContext& c) {
  const StatusDialogSetup* setup = c.statusDialog ? SetupOf(c.statusDialog) : nullptr;
  return setup ? setup->remote : nullptr;
}

void NetworkJobText(PrinterContext& c) {
  if (RemoteLink* remote = RemoteOf(c)) NetworkJobTextRefresh(c, remote->OwnTag());
}

// A done code first learns whose job it was.
void Show(PrinterContext& c, uint32_t code, uint16_t line, uint16_t last) {
  if (code & kDoneBits) NetworkJobText(c);
  ShowStatusCode(c, code, line, last);
}

// The printer's status for the partner whose job prints here.
void TellPartner(PrinterContext& c, uint32_t code) {
  RemoteLink* remote = RemoteOf(c);
  if (remote && c.connection && c.portType != kPortNetwork) remote->SendStatus(c, code);
}

// A code with kDialogCodeBit goes to an information dialog and leaves no stored error behind. Any
// other code is stored before Show, because StatusText reads it from eventError.
void HandleCode(PrinterContext& c, uint32_t code) {
  if (code & kDialogCodeBit) {
    c.devState.eventError = 0;
    OpenInformationDialog(c, code);
    return;
  }
  c.devState.eventError = code;
  Show(c, code, 2707, 1);
}

// Cancel Printing is offered only while a job is open and no error or
// information dialog asks the user something else.
void UpdateCancelButton(const PrinterContext& c) {
  HWND cancel = c.statusDialog ? GetDlgItem(c.statusDialog, kCancelItem) : nullptr;
  const bool offered = c.devState.jobOpen && !c.errorDialog && !c.infoDialog;
  // The window is touched only when its state differs, since this runs again after every timer,
  // command and private message.
  if (cancel && (IsWindowEnabled(cancel) != 0) != offered) EnableWindow(cancel, offered);
}

// StatusTick judges the poll and calls back through the actions. The lambdas refer to this call's
// locals, so they are good for the length of this call only.
void Tick(StatusDialogSetup& setup) {
  PrinterContext& c = *setup.context;
  TickActions actions;
  actions.handleCode = [&](uint32_t code) { HandleCode(c, code); };
  actions.noCode = [&] { CloseDialogsOfSource(c); };
  actions.retry = [](PrinterContext& ctx) { StartRetryTimer(ctx); };
  actions.networkJobText = [&] { NetworkJobText(c); };
  actions.tellPartner = [&](uint32_t code) { TellPartner(c, code); };
  actions.partnerShows = setup.remote && setup.remote->PartnerNotices();
  StatusTick(c, actions);
  // A job of this computer in the printer's queue.
  if (setup.remote && c.jobId >= 0 && !c.jobOtherComputer) setup.remote->OwnJob(c);
  UpdateCancelButton(c);
  const bool notices = setup.remote && setup.remote->NoticesEnabled();
  RedrawPreview(c);
  // JobDoneNotice may wait and run messages, so the context can differ afterwards; picture and
  // panel are renewed below from its state at that time.
  if ((c.portType == kPortNetwork || c.networkNotice) && notices && c.jobDoneNotice) JobDoneNotice(c, setup.remote);
  NextStatusPicture(c, setup.ranges);
  Redraw(c);
}

// A page that arrives while activity is 1 is only counted, at most to 255. Otherwise the page
// restarts the progress at 0 of 3000 and takes one off the count. Two arrivals during activity 1
// make pendingPages 2, and the next arrival after activity has changed brings it to 1.
void PageStep(PrinterContext& c) {
  c.cancelRequested = 0;
  c.devState.jobOpen = 1;
  if (c.activity == 1) {
    if (c.pendingPages < 255) ++c.pendingPages;
    return;
  }
  ++c.pagesSent;
  c.progressStart = 0;
  c.progressEnd = 3000;
  c.progressCurrent = 0;
  if (c.pendingPages) --c.pendingPages;
  c.activity = 1;
  // Sent after the progress fields are reset, because the block is encoded from the context.
  if (RemoteLink* remote = RemoteOf(c)) remote->Send(c, kRemoteProgress, EncodeProgressBlock(c));
  Redraw(c);
}

// The engine is asked with the query (a trap's query, or an error
// button's answer) and what it says is shown.
void Refresh(PrinterContext& c, uint32_t query) {
  // A tick works on the same context, so it gets ten waits to finish. Messages run meanwhile, and
  // after the tenth wait the refresh goes on regardless.
  for (int i = 0; i < 10 && c.inTick; ++i) WaitPumping(1000);
  // Messages handled during a refresh can bring another trap here. inRefresh turns that one away,
  // so every way out below has to clear it again.
  if (c.inRefresh || !c.link || !c.link->Valid()) return;
  c.inRefresh = 1;
  // Source 2, set by the job messages, is kept; any other value becomes 1.
  if (c.eventSource != 2) c.eventSource = 1;
  UpdateJobDisplay(c);
  _devstate& s = c.devState;
  int32_t result = 0;
  // With no job open and no network port, kQueryCancel does not go to the engine: result stays 0
  // and the steps below work on the state already stored.
  if (s.jobOpen || c.portType == kPortNetwork || query != kQueryCancel) result = c.link->FindState(&s, 0, query);
  // Just the low byte is compared, so bits set above it do not hide 0x23.
  if (result != 0 || (s.eventError & 0xFF) == 0x23) StartRetryTimer(c);
  uint32_t code = 0;
  // This state needs a second query, whose answer is read from blockMessage. The stored error is
  // zeroed first; if the message yields code 0, the refresh goes on below as a state without an
  // error.
  if (s.eventType == VirtualPrinterLink::kStateErrorText && c.link->FindState(&s, 0, kQueryErrorText) == 0 &&
      s.blockMessage[0]) {
    s.eventError = 0;
    code = LeadingHex(s.blockMessage, sizeof s.blockMessage);
  }
  if (code) {
    HandleCode(c, code);
    c.inRefresh = 0;
    return;
  }
  // An OK the spooler did not take for the shown job is written at a later
  // look (WritePendingJobText).
  if (s.eventType == 0 && PrinterSaysClear(c)) c.okTextPending = !WriteShownJobText(c, kJobTextCleared, 0) && c.jobId >= 0;
  if (RemoteLink* remote = RemoteOf(c); remote && c.connection && c.portType != kPortNetwork)
    remote->SendStatus(c, s.eventError);
  Show(c, s.eventError, 2514, c.activity == 1 ? 1 : 0);
  // All bits of kDoneBits are required here, while Show acts on any of them. Activity 2 or 3 just
  // closes the job. Otherwise each report takes off one counted page, and the display is reset
  // only when none is left: with pendingPages 2, the third report resets it.
  if (result == 0 && (s.eventError & kDoneBits) == kDoneBits) {
    c.progressCurrent = c.progressEnd;
    if (c.activity == 2 || c.activity == 3) {
      s.jobOpen = 0;
    } else if (c.pendingPages) {
      --c.pendingPages;
    } else {
      ResetJobDisplay(c);
    }
  }
  Redraw(c);
  c.inRefresh = 0;
}

// Any button other than OK and Retry counts as Cancel, which stops a running sequence and cancels
// the shown job before the engine is asked.
void ErrorButton(PrinterContext& c, int button) {
  c.refusedCode = 0;
  uint32_t query = kQueryCancel;
  if (button == IDOK) query = kQueryOk;
  else if (button == IDRETRY) query = kQueryRetry;
  else {
    if (c.sequence) c.taskCancelled = 1;
    CancelShownJob(c, Respack(1814).c_str());
  }
  if (query != kQueryCancel) {
    c.devState.eventError = 0;
    // For events 21 and 42 the text at the shown job is cleared as well, but only 21 is deleted at
    // the link.
    if (c.devState.eventType == 21 || c.devState.eventType == 42) {
      if (c.devState.eventType == 21 && c.link) c.link->DeleteEvent(21);
      WriteShownJobText(c, kJobTextCleared, 0);
    }
  }
  // Cleared before Refresh, which may lead to a new error dialog; clearing it afterwards could
  // lose the handle that kWmErrorDialogMade has stored by then.
  c.errorDialog = nullptr;
  c.statusReading = 1;
  Refresh(c, query);
}

void DrawPanel(const PrinterContext& c, const DRAWITEMSTRUCT* item) {
  // A sunken frame: black top-left, shadow inside it, highlight at the
  // bottom right, then the face.
  RECT r = item->rcItem;
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillRect(item->hDC, &r, white);
  const struct {
    COLORREF colour;
    RECT line;
  } lines[] = {
      {0x000000, {r.left, r.top, r.right, r.top + 1}},      {0x000000, {r.left, r.top, r.left + 1, r.bottom}},
      {GetSysColor(COLOR_BTNSHADOW), {r.left + 1, r.top + 1, r.right - 1, r.top + 2}},
      {GetSysColor(COLOR_BTNSHADOW), {r.left + 1, r.top + 1, r.left + 2, r.bottom - 1}},
      {GetSysColor(COLOR_BTNHIGHLIGHT), {r.left, r.bottom - 1, r.right, r.bottom}},
      {GetSysColor(COLOR_BTNHIGHLIGHT), {r.right - 1, r.top, r.right, r.bottom}},
  };
  // The order of the table matters at the corners: the highlight lines come last and so win the
  // bottom-left and top-right pixels over the black ones.
  for (const auto& l : lines) {
    HBRUSH b = CreateSolidBrush(l.colour);
    FillRect(item->hDC, &l.line, b);
    DeleteObject(b);
  }
  SetDlgItemTextW(c.statusDialog, kStatusTextItem, StatusText(c).c_str());
  InvalidateRect(GetDlgItem(c.statusDialog, kIconItem), nullptr, 1);
}

// The picture is loaded anew for each drawing and belongs to this method, which deletes it at the
// end. Without a current picture nothing is drawn.
void DrawPicture(const PrinterContext& c, const DRAWITEMSTRUCT* item) {
  HBITMAP picture = c.currentPicture ? Monitor::MonLoadPrtResBitmap(c.currentPicture) : nullptr;
  if (!picture) return;
  BITMAP bm{};
  GetObjectW(picture, sizeof bm, &bm);
  // Done before the bitmap is selected into mem, because GDI allows a bitmap in one device context
  // at a time.
  CSMakeTransparentBitmap(picture, item->hDC);
  const RECT& r = item->rcItem;
  // Centres the picture: an item 100 wide and a picture 80 wide give x = 10. A picture 120 wide
  // gives -10, which the BitBlt below takes as 0, so it starts at the item's left edge.
  int x = (r.right - r.left - bm.bmWidth) / 2, y = (r.bottom - r.top - bm.bmHeight) / 2;
  HDC mem = CreateCompatibleDC(item->hDC);
  HGDIOBJ old = SelectObject(mem, picture);
  BitBlt(item->hDC, r.left + (x < 0 ? 0 : x), r.top + (y < 0 ? 0 : y), bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // The old bitmap goes back first, since a bitmap still selected in a device context cannot be
  // deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(picture);
}

// The printer box chose another printer: the main window switches to it.
void SwitchPrinter(HWND dialog, const PrinterContext& c) {
  const LRESULT at = SendDlgItemMessageW(dialog, kPrinterBox, CB_GETCURSEL, 0, 0);
  char16_t text[400] = {};
  // CB_ERR is negative and means no selection. The length excludes the terminator, so 399
  // characters are the most that fit into text.
  if (at < 0 || SendDlgItemMessageW(dialog, kPrinterBox, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) >= 400) return;
  SendDlgItemMessageW(dialog, kPrinterBox, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  // The entries were built from the same string 1832 and the same two names, so equal text means
  // the printer already shown. Changing how entries are built in WM_INITDIALOG means changing it
  // here too.
  if (Fill(Respack(1832), {c.printerName, c.portName}) == text) return;
  // Sent and not posted, so that text on this stack still exists while the main window reads it.
  SendMessageW(GetParent(dialog), kWmSwitchPrinter, 0, reinterpret_cast<LPARAM>(text));
}

// A command of the dialog: cancel, the printer box, a maintenance sequence
// or a menu command; false when it is none of them.
bool Command(HWND dialog, StatusDialogSetup& setup, WPARAM wparam) {
  PrinterContext& c = *setup.context;
  const int id = LOWORD(wparam);
  if (id == kCancelItem) {
    // As an error dialog's Cancel does: a sequence that waits (for the
    // port, say) ends there.
    if (c.sequence) c.taskCancelled = 1;
    CancelShownJob(c, Respack(1814).c_str());
    return true;
  }
  if (id == kPrinterBox) {
    // CBN_SELENDOK comes when the user has accepted a choice. The box's other notifications count
    // as handled and do nothing.
    if (HIWORD(wparam) == CBN_SELENDOK) SwitchPrinter(dialog, c);
    return true;
  }
  // The sequences see the id first; what they do not take goes on to the status menu.
  if (setup.sequences && setup.sequences->Run(static_cast<uint32_t>(id))) return true;
  return RunStatusMenuCommand(c, setup.vglClient, id);
}

// After every command: a requested sequence is over, so the job display
// shows the printer again and the print assistant looks afresh.
void SequenceEpilogue(PrinterContext& c) {
  if (!c.sequence) return;
  c.sequence = 0;
  ResetJobDisplay(c);
  // Posted, so a busy assistant cannot hold up this dialog.
  if (HWND assistant = FindWindowW(u"JOBMATE_WndClass", nullptr)) PostMessageW(assistant, kAssistantNotice, 0, 0);
}

// Returns 1 for a handled message and 0 to leave it to the default handling. The drag icon and the
// colour messages are different: their result is the icon or brush handle itself.
INT_PTR HandleStatusMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* setup = reinterpret_cast<StatusDialogSetup*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, static_cast<LONG_PTR>(lparam));
    PrinterContext& c = *setup->context;
    // Set here already, because CreateStatusDialog gets the handle only after this message is
    // done, while Redraw and RemoteOf need it now.
    c.statusDialog = dialog;
    OpenSpoolerWatch(c);
    c.OpenMonitorClients();
    auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    // A full-sized answer shows that lf is filled. The items get the dialog's own font in weights
    // 400 and 700, and the context keeps both handles, since a control does not own a font set by
    // WM_SETFONT.
    if (font && GetObjectW(font, sizeof lf, &lf) == static_cast<int>(sizeof lf)) {
      lf.lfWeight = 400;
      c.fontNormal = CreateFontIndirectW(&lf);
      lf.lfWeight = 700;
      c.fontBold = CreateFontIndirectW(&lf);
      for (int id : {kJobLineItem, kNoteItem, kNote2Item})
        SendDlgItemMessageW(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(c.fontNormal), 0);
      for (int id : {kStatusTextItem, kCancelItem})
        SendDlgItemMessageW(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(c.fontBold), 0);
    }
    const std::u16string format = Respack(1832);
    for (PrinterContext* other : setup->contexts) {
      const std::u16string text = Fill(format, {other->printerName, other->portName});
      const LRESULT at = SendDlgItemMessageW(dialog, kPrinterBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      if (other == &c) SendDlgItemMessageW(dialog, kPrinterBox, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    // With a single printer there is nothing to choose.
    EnableWindow(GetDlgItem(dialog, kPrinterBox), setup->contexts.size() > 1);
    c.devState.remote = 0;
    c.devState.networkNoticesOff = setup->remote && !setup->remote->NoticesEnabled();
    ResetJobDisplay(c);
    UpdateCancelButton(c);  // before the focus goes to the first enabled item
    NextStatusPicture(c, setup->ranges);
    LayOutJobLine(c);
    Redraw(c);
    return 1;
  }
  StatusDialogSetup* setup = SetupOf(dialog);
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no setup yet and get the default
  // handling.
  if (!setup || !setup->context) return 0;
  PrinterContext& c = *setup->context;
  switch (message) {
    case WM_TIMER:
      // Both timers arrive at this dialog; the retry tick needs the port-lock table and is skipped
      // without one.
      if (wparam == kTickTimerId) Tick(*setup);
      else if (wparam == kRetryTimerId && setup->locks) RetryTick(c, *setup->locks);
      return 1;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (!item) return 0;
      // DrawPreviewItem reports whether the item was one of its own, which ends the chain with
      // nothing more to do. An item that no branch takes returns 0.
      if (item->CtlID == kPanelItem) DrawPanel(c, item);
      else if (item->CtlID == kPictureItem) DrawPicture(c, item);
      else if (item->CtlID == kLogoItem) Monitor::MonDrawCVLogo(item);
      else if (DrawPreviewItem(c, item)) {}
      else if (item->CtlID == kIconItem) {
        if (HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(124))) {
          DrawIcon(item->hDC, 0, 0, icon);
          DestroyIcon(icon);
        }
      } else return 0;
      return 1;
    }
    case WM_QUERYDRAGICON:
      // The mask drops the top four bits, so 0x80000000 alone still gives icon 111, while
      // 0x80000023 gives 113.
      return reinterpret_cast<INT_PTR>(LoadIconW(nullptr, MAKEINTRESOURCEW(c.devState.eventError & 0x0FFFFFFF ? 113 : 111)));
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: {
      // Text is drawn without a background of its own, so the returned brush shows behind it.
      // Stock brushes need no deletion.
      SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
      const bool white = id == kPanelItem || id == kJobLineItem || id == kStatusTextItem || id == kIconItem;
      return reinterpret_cast<INT_PTR>(GetStockObject(white ? WHITE_BRUSH : LTGRAY_BRUSH));
    }
    case WM_COMMAND: {
      // A sequence's command that comes while this printer's sequence runs
      // (its dialogs and waits run the windows' messages) is refused as a
      // link request is: the running sequence comes forward with a beep.
      if (const int id = LOWORD(wparam);
          setup->sequences && setup->sequences->Running() && id >= static_cast<int>(kCmdClean) &&
          id <= static_cast<int>(kCmdDeviceId)) {
        // While the sequence has no dialog open, this dialog comes forward instead.
        SetForegroundWindow(c.sequenceDialog ? c.sequenceDialog : dialog);
        MessageBeep(0);
        return 1;
      }
      const bool handled = Command(dialog, *setup, wparam);
      SequenceEpilogue(c);
      return handled ? 1 : 0;
    }
    case kWmForwardToMain:
      SendMessageW(GetParent(dialog), message, wparam, lparam);
      return 1;
    case kWmJobCode:
      c.jobId = static_cast<int32_t>(wparam);
      // Source 2 marks the code as coming from a job message, and Refresh keeps that mark.
      c.eventSource = 2;
      HandleCode(c, static_cast<uint32_t>(lparam));
      return 1;
    case kWmJobAddEvent:
    case kWmJobDeleteEvent:
    case kWmJobTextClear:
      c.jobId = static_cast<int32_t>(wparam);
      c.eventSource = 2;
      if (message == kWmJobAddEvent && c.link) c.link->AddEvent(static_cast<EVENT_TYPE>(lparam));
      if (message == kWmJobDeleteEvent && c.link) c.link->DeleteEvent(static_cast<EVENT_TYPE>(lparam));
      // Adding an event leaves the job's text alone. Deleting an event and the plain text message
      // both write the cleared text.
      if (message != kWmJobAddEvent) WriteShownJobText(c, kJobTextCleared, 0);
      return 1;
    case kWmPreviewJob:
      ShowPreviewNotice(c);
      return 1;
    case kWmPreviewStarts:
      // ShowPreviewNotice opens its box on this same client, so that is the box closed here, if it
      // is still running.
      if (InfoDlgProc* box = InfoDlgProc::GetDlgProc(c.previewClient))
        if (box->IsDialogBoxRunning()) box->CloseDialog(0, 0);
      c.messageBox = nullptr;
      return 1;
    // The Made and Closed messages here and below keep the context's dialog handles current.
    // JobDoneNotice and UpdateCancelButton read such handles to tell whether a dialog is open.
    case kWmMessageBoxMade:
      c.messageBox = reinterpret_cast<HWND>(wparam);
      return 1;
    case kWmMessageBoxClosed:
      c.messageBox = nullptr;
      return 1;
    case kWmJobNotifyMade:
      c.jobNotifyDialog = reinterpret_cast<HWND>(wparam);
      return 1;
    case kWmJobNotifyClosed:
      c.jobNotifyDialog = nullptr;
      return 1;
    case kTrapMessage:
      Refresh(c, static_cast<uint32_t>(wparam));
      return 1;
    case kWmEngineGone:
      EndShownJob(c);
      // The partner is told once: with its name emptied, a repeated message sends no second reset.
      if (setup->remote && c.partnerName[0]) {
        setup->remote->SendReset(c);
        c.partnerName[0] = 0;
      }
      return 1;
    case kWmPaintIconic:
      if (HWND main = GetParent(dialog)) {
        SetWindowTextW(main, StatusText(c).c_str());
        RECT client{};
        GetClientRect(main, &client);
        if (HDC dc = GetDC(main)) {
          PaintIconic(c, dc, client);
          ReleaseDC(main, dc);
        }
      }
      return 1;
    case kWmJobNoticeAtoms:
      if (setup->remote) setup->remote->JobNotice(c, static_cast<win::ATOM>(lparam));
      return 1;
    case kWmErrorButton:
      ErrorButton(c, static_cast<int>(wparam));
      return 1;
    // No closing message matches this one; ErrorButton clears the handle.
    case kWmErrorDialogMade:
      c.errorDialog = reinterpret_cast<HWND>(wparam);
      return 1;
    case kWmInfoDialogMade:
      c.infoDialog = reinterpret_cast<HWND>(wparam);
      return 1;
    case kWmInfoDialogClosed:
      // Cancel in an information dialog also cancels the shown job; any other way of closing it
      // just drops the handle.
      if (wparam == IDCANCEL) CancelShownJob(c, Respack(1814).c_str());
      c.infoDialog = nullptr;
      return 1;
    case kWmTaskEnded:
      c.controlTask = 0;
      return 1;
    case kWmPageSent:
      PageStep(c);
      return 1;
    case kWmJobStarted:
      c.jobId = static_cast<int32_t>(wparam);
      UpdateJobDisplay(c);
      // Set after UpdateJobDisplay, so these values stand whatever it wrote.
      c.devState.jobOpen = 1;
      c.activity = 1;
      c.cancelRequested = 0;
      c.jobOtherComputer = 0;
      Redraw(c);
      c.previewRedraw = 1;
      RedrawPreview(c);
      return 1;
    case kWmJobEnded:
      EndShownJob(c);
      // networkNotice has to stay set during the call, because JobDoneNotice chooses the partner's
      // branch by it. It is cleared only afterwards.
      if (setup->remote && setup->remote->JobTextNoticesEnabled() && c.networkNotice) {
        c.devState.jobId[0] = 0;
        c.jobDoneNotice = 1;
        JobDoneNotice(c, setup->remote);
        c.networkNotice = 0;
      }
      return 1;
    case WM_DESTROY:
      // The stored handle is zeroed with the context's own, so neither leads to a window that is
      // gone.
      StoreStatusDialogHandle(c.printerName, c.portName, 0);
      c.statusDialog = nullptr;
      return 0;
    default:
      return 0;
  }
}

// Whatever opened or ended a job, or opened or closed one of the dialogs,
// came as a timer tick, a command or one of the dialog's own messages.
INT_PTR StatusDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  const INT_PTR result = HandleStatusMessage(dialog, message, wparam, lparam);
  // The message just handled may have destroyed the dialog or given the context another one. The
  // handle is therefore compared before the button and the terminal are brought up to date.
  if (message == WM_TIMER || message == WM_COMMAND || message >= WM_USER)
    if (StatusDialogSetup* setup = SetupOf(dialog); setup && setup->context && setup->context->statusDialog == dialog) {
      UpdateCancelButton(*setup->context);
      TellTerminal(*setup->context);
    }
  return result;
}

}  // namespace

// Counts as on unless the store says otherwise: a failure to open it or to read the word gives
// true, and a word that was read gives true only for 1.
bool JobDoneOn() {
  CISErr err = 0;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  CISErr read = 0;
  const uint16_t value = common.RetrieveWord(u"JobDone", &read);
  return err != 0 || read != 0 || value == 1;
}

std::u16string NowText() { return TimeText(std::time(nullptr)); }

std::u16string TimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[80];  // room for any year the clock gives
  // tm counts months from 0 and years from 1900, so tm_mon 8 and tm_year 100 print as 09 and 2000.
  std::snprintf(text, sizeof text, "%02d/%02d/%d   %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

void JobDoneNotice(PrinterContext& c, RemoteLink* remote) {
  // Without a remote link a network notice takes the local branch, with the beep and the dialog.
  if (c.networkNotice && remote) {
    // The notice is filled before the wait, since messages handled while waiting can change the
    // job fields it is taken from.
    RemoteNotice notice;
    notice.code = kNoErrorCode;
    // Keeps the low 16 bits of a millisecond count, so stamps repeat after 65536 ms, about 65
    // seconds.
    notice.stamp = static_cast<uint16_t>(win::GetTickCount());
    // Copies a fixed size, so both name fields must hold at least kNetNameSize bytes.
    std::memcpy(notice.sender.data(), c.netOwnName, kNetNameSize);
    notice.jobId = c.jobIdText;
    // A tick while waiting must not tell the partner a second time.
    c.jobDoneNotice = 0;
    WaitPumping(2000);  // the partner's job leaves its spooler first
    remote->Send(c, kRemoteJobDone, EncodeNotice(notice));
  } else if (JobDoneOn()) {
    MessageBeep(0);
    // The cast gives null when the client has no dialog or one of another kind, and then a new
    // notification is opened.
    auto* open = c.jobNotifyDialog ? dynamic_cast<JobNotifyDlgProc*>(InfoDlgProc::GetDlgProc(c.notifyClient)) : nullptr;
    if (open) {
      open->IncrementJobCount();
      open->SetTime(c.jobTimeText, NowText().c_str());
    } else {
      InfoDlgProc::JobNotifyDlg(c.notifyClient, c.printerName, c.jobTimeText, NowText().c_str(), c.statusDialog,
                                nullptr, FALSE, kWmJobNotifyMade, kWmJobNotifyClosed);
    }
  }
  // Cleared on every path, even when the local notice is switched off, so a finished job is not
  // announced again.
  c.jobDoneNotice = 0;
  c.jobIdText[0] = 0;
  c.partnerCopy[0] = 0;
}

void ShowPreviewNotice(PrinterContext& c) {
  const std::u16string caption = Respack(3821), text = Respack(3822);
  InfoDlgProc::MsgBox(c.previewClient, caption.c_str(), text.c_str(), c.statusDialog, nullptr, FALSE,
                      kWmMessageBoxMade, kWmMessageBoxClosed);
}

ui::HWND CreateStatusDialog(StatusDialogSetup* setup, ui::HWND parent) {
  if (!setup || !setup->context) return nullptr;
  CSResource res = Monitor::MonLoadTemplate(MAKEINTRESOURCEW(163));
  if (!res) return nullptr;
  const auto* tmpl = static_cast<const DLGTEMPLATE*>(CSLockResource(res));
  HWND dialog = tmpl ? CreateDialogIndirectParamW(nullptr, tmpl, parent, StatusDialogProc,
                                                  reinterpret_cast<LPARAM>(setup))
                     : nullptr;
  // The template is needed only while the dialog is being created, so it is released here whether
  // or not that succeeded.
  CSUnlockResource(res);
  CSFreeResource(res);
  if (!dialog) return nullptr;
  PrinterContext& c = *setup->context;
  c.statusDialog = dialog;
  // WM_INITDIALOG has run by now, so whoever looks up the stored handle finds a dialog that is
  // already set up.
  StoreStatusDialogHandle(c.printerName, c.portName, HwndToValue(dialog));
  return dialog;
}

SIZE StatusDialogShownSize(HWND dialog, bool preview) {
  constexpr int kPreviewEdge = 955;
  RECT d{}, edge{};
  GetWindowRect(dialog, &d);
  GetWindowRect(GetDlgItem(dialog, kPreviewEdge), &edge);
  // Both rectangles are in screen coordinates, so only differences count: a dialog from 100 to 700
  // with the edge at 500 is 600 wide with the preview and 400 without.
  return {preview ? d.right - d.left : edge.left - d.left, d.bottom - d.top};
}

std::u16string StatusText(const PrinterContext& c) {
  const uint32_t code = c.devState.eventError;
  char16_t text[208] = {};
  // Tested before the mask below, which drops the top four bits and would send this code on to the
  // activity text.
  if (code == 0x80000000u) {
    Monitor::MonLoadErrorCaption(52, text, 208);
    return text;
  }
  if (code & 0x0FFFFFFF) {
    Monitor::MonLoadErrorCaption(code, text, 208);
    return text;
  }
  // Reached with code 0 or with nothing but top bits set, such as 0x40000000; the text then comes
  // from the context's state.
  const StatusString s = StatusTextString(c, code);
  const std::u16string format = Respack(s.id);
  if (s.format == StatusString::kPages) return Fill(format, {Number(c.pagesSent)});
  if (s.format == StatusString::kPort) return Fill(format, {c.portName});
  return format;
}

std::u16string JobLine(const PrinterContext& c) {
  if (!c.devState.jobOpen) return {};
  // Without a computer name a string with the user alone is used. The document name follows
  // directly, so any separator has to come from the resource string.
  const std::u16string who = c.jobComputer[0] ? Fill(Respack(1838), {c.jobUser, c.jobComputer})
                                              : Fill(Respack(1837), {c.jobUser});
  return who + c.documentName;
}
