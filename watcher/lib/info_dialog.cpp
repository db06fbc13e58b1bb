#include "watcher/lib/info_dialog.h"

#include "monitor/info_dlg.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_poll.h"

bool NetworkAllowsShowing(const PrinterContext& c) {
  if (c.portType != kPortNetwork || c.devState.networkNoticesOff) return true;
  if (c.printerRemote) return c.jobRemoteOwner || !c.devState.jobOpen;
  return !(c.jobIdText[0] && c.jobOtherComputer);
}

void OpenInformationDialog(PrinterContext& c, uint32_t code) {
  if (InfoDlgProc* open = InfoDlgProc::GetDlgProc(c.errorClient))
    if (open->IsDialogBoxRunning() && (open->GetDlgCode() & ~kDlgModal) == (code & ~kDlgModal)) return;
  if (!NetworkAllowsShowing(c)) return;
  WriteShownJobText(c, kJobTextInformation, code);
  InfoDlgProc* dialog =
      InfoDlgProc::CreateDlgProc(c.errorClient, code, c.statusDialog, 0, c.printerName, c.portName, nullptr);
  if (dialog) dialog->DoDlg();
}

void CloseDialogsOfSource(PrinterContext& c) {
  if (InfoDlgProc* open = InfoDlgProc::GetDlgProc(c.errorClient))
    if (open->IsDialogBoxRunning()) open->CloseDialog(0, 0);
  c.infoDialog = nullptr;
  // A printer's own error is cleared by the printer's trap while its job
  // runs. Once no job or task is left, nothing traps again (the job ended
  // because the printer went away, or its process died), and the printer
  // that reports no error now has none to show.
  const bool stale = c.shownCode != 0 && !c.devState.jobOpen && !c.sequence && !c.controlTask &&
                     (c.activity == 0 || c.activity == 10);
  if (c.eventSource != 1 || c.shownCode == 0x20210080u || stale) {
    ShowStatusCode(c, 0, 2754, 0);
    c.errorDialog = nullptr;
  }
}
