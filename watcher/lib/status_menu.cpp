/*
 * Runs a numbered menu command against one printer's status dialog. The number picks a branch, and
 * each branch ticks the menu item before it shows an error through the context's error client,
 * opens an information dialog, or gives a notice or a link. Two lookup tables turn ranges of
 * numbers into codes, and a number that no branch claims is reported back to the caller as not
 * handled.
 */
#include "watcher/lib/status_menu.h"

#include <string>

#include "monitor/info_dlg.h"
#include "monitor/info_dlgs.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_dialog.h"

using namespace ui;

namespace {

constexpr char16_t kSource[] = u"../stsdproc.cpp";

void CheckItem(const PrinterContext& c, int command) {
  // The menu hangs on the status dialog's parent; without one the tick is skipped and the command
  // still runs.
  if (HMENU menu = GetMenu(GetParent(c.statusDialog))) CheckMenuItem(menu, static_cast<UINT>(command), MF_CHECKED);
}

// Closes the error display, then shows the code in it.
void ShowError(PrinterContext& c, uint32_t code, uint16_t close_line, uint16_t show_line, uint16_t last) {
  Monitor::MonDoError(c.errorClient, 0, close_line, c.modelIndex, c.statusDialog, kSource, last);
  Monitor::MonDoError(c.errorClient, code, show_line, c.modelIndex, c.statusDialog, kSource, last);
}

// The code of the event's capability record; -1 when it cannot be read.
uint32_t EventCode(const PrinterContext& c, int event) {
  VPCapabilities* caps = nullptr;
  EventInfo info{};
  // A non-zero result from either call counts as failure, and so does a null record pointer.
  if (VPCapabilities::VPCapGetPointer(caps, c.printerName, c.portName) != 0 || !caps ||
      caps->GetEventInfo(static_cast<EVENT_TYPE>(event), &info) != 0)
    return 0xFFFFFFFFu;
  return info.error_code;
}

void ShowEvent(PrinterContext& c, int command) {
  // The event number is the last three digits of the command: 2063 asks for event 63.
  const uint32_t code = EventCode(c, command % 1000);
  // A failed lookup comes back as 0xFFFFFFFF, which is not zero, so it is shown as an error too.
  // The message box below is reached only for an event whose record holds code 0.
  if (code) {
    ShowError(c, code, 1722, 1730, 0xFFFF);
    return;
  }
  // Stays empty when there is no menu to read, and the message then ends after the dash.
  char16_t item[128] = {};
  if (HMENU menu = GetMenu(GetParent(c.statusDialog)))
    GetMenuStringW(menu, static_cast<UINT>(command), item, 128, MF_BYCOMMAND);
  const std::u16string text = std::u16string(u"No Error - ") + item;
  MessageBoxW(c.statusDialog, text.c_str(), c.printerName, MB_OK);
}

void OpenDialog(PrinterContext& c, MonitorClient client, uint32_t code, int command) {
  InfoDlgProc* dialog = InfoDlgProc::CreateDlgProc(client, code, c.statusDialog, 0, c.printerName, c.portName,
                                                   nullptr);
  if (!dialog) return;
  // Only this command sets up a billboard, and it has to happen before DoDlg runs the dialog. The
  // cast leaves a dialog of another class as it is.
  if (command == 4003)
    if (auto* billboard = dynamic_cast<BillboardDlgProc*>(dialog)) billboard->Init(4, 100, 100);
  dialog->DoDlg();
}

}  // namespace

std::optional<uint32_t> MenuErrorCode(int command) {
  static constexpr uint32_t kCodes[] = {
      0x10000000, 0x12000001, 0x11000010, 0x22000024, 0x11000040, 0x11000041, 0x11000042,
      0x11000043, 0x11000044, 0x11000045, 0x11000046, 0x14006747, 0x14007A48, 0x23006020,
      0x10340060, 0x10340065, 0x10340078, 0x10180068, 0x20117C79, 0x20117C7A, 0x20117C7B,
      0x20117C7C, 0x20117C7D, 0x20117C7E, 0x20117C7F, 0x10000084,
  };
  static_assert(std::size(kCodes) == 26);
  // This check guards the table index: 3000 reads entry 0 and 3025 reads entry 25, the last of the
  // 26.
  if (command < 3000 || command > 3025) return std::nullopt;
  return kCodes[command - 3000];
}

std::optional<uint32_t> MenuDialogCode(int command) {
  static constexpr uint32_t kCodes[] = {
      0xC0102005, 0xC0200000, 0xC0300000, 0xC0400000, 0xC0500000, 0xC0600000, 0xC0700000, 0xC0800000, 0xC0900000,
      0xC1000000, 0xC0C00000, 0xC0D00000, 0xC0E00000, 0xC0F00000, 0,          0xC1200000, 0xC1300000,
  };
  static_assert(std::size(kCodes) == 17);
  // 4014 lies inside the range but has a branch of its own in RunStatusMenuCommand. Its 0 in the
  // table is a filler that keeps the later entries in step, so that 4015 still reads entry 15,
  // 0xC1200000.
  if (command < 4000 || command > 4016 || command == 4014) return std::nullopt;
  return kCodes[command - 4000];
}

bool RunStatusMenuCommand(PrinterContext& c, MonitorClient vgl, int command) {
  if (command >= 2000 && command <= 2063) {
    CheckItem(c, command);
    ShowEvent(c, command);
  } else if (const auto code = MenuErrorCode(command)) {
    CheckItem(c, command);
    ShowError(c, *code, 1782, 1790, 0);
  } else if (const auto dialog = MenuDialogCode(command)) {
    CheckItem(c, command);
    OpenDialog(c, vgl ? vgl : c.errorClient, *dialog, command);
  } else if (command == 4014) {
    CheckItem(c, command);
    ShowPreviewNotice(c);
  } else if (command == 4017) {
    CheckItem(c, command);
    CopyBounded(c.jobTimeText, NowText().c_str());
    JobDoneNotice(c);
  } else if (command == 4018) {
    CheckItem(c, command);
    Monitor::MonDoLink(c.statusDialog, 151, u"CV Brevant C11 Printer|CV Brevant C12 Printer", u"LPT?");
  } else {
    return false;
  }
  return true;
}
