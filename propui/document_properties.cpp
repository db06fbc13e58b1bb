// The document-properties calls: the common property-sheet protocol, the
// old-style calls and the non-interactive device-mode query.
#include <cstring>
#include <memory>

#include "engine/common/per_printer.h"
#include "platform/win/module.h"
#include "propui/devmode_edit.h"
#include "propui/doc_property_sheet.h"
#include "propui/program_rules.h"
#include "propui/sheet_settings.h"
#include "propui/entries.h"

namespace {

// The no-permission error: text 0x484, caption 0x584, modal, OK.
constexpr uint32_t kNoPermissionError = 0x10000084;

// The name is tried before the handle, and the handle serves when there is no name or the name
// does not open a valid printer. `holder` owns the object made last, so the returned pointer lives
// only as long as the caller's holder.
PerPrinter* OpenPrinter(spl::DOCUMENTPROPERTYHEADER* header, std::unique_ptr<PerPrinter>* holder) {
  int32_t st = -1;
  if (header->pszPrinterName) {
    holder->reset(new PerPrinter(&st, u"", header->pszPrinterName));
    if (st == 0 && (*holder)->IsValid()) return holder->get();
  }
  holder->reset(new PerPrinter(&st, header->hPrinter));
  return st == 0 && (*holder)->IsValid() ? holder->get() : nullptr;
}

}  // namespace

int32_t DocumentPropertiesNoUI(spl::DOCUMENTPROPERTYHEADER* header) {
  if (!header) return -1;
  // The size goes into cbOut before the mode is looked at, so a size query (fMode 0 or no output
  // buffer) gets it both there and as the return value, without a printer being opened.
  header->cbOut = kDevModeSize;
  if (header->fMode == 0 || !header->pdmOut) return int32_t(kDevModeSize);
  std::unique_ptr<PerPrinter> holder;
  PerPrinter* printer = OpenPrinter(header, &holder);
  if (!printer) return 0;
  auto* out = reinterpret_cast<DRIVERDEVMODE*>(header->pdmOut);
  bool delivered = false;
  if ((header->fMode & spl::DM_MODIFY) && header->pdmIn) {
    // The stored device mode is the base and the caller's is merged over it in a local, so pdmIn
    // and pdmOut may be the same buffer: the input is read before the output is written. A failed
    // read answers 0 with pdmOut untouched.
    DRIVERDEVMODE merged{};
    uint16_t size = 0;
    if (printer->GetData(PerPrinter::kDevMode, &merged, sizeof merged, &size) != 0) return 0;
    MergeDevMode(&merged, header->pdmIn, *printer);
    if (merged.ProgramFlags & 0x80) printer->SetData(PerPrinter::kDevMode, &merged, sizeof merged);
    std::memcpy(out, &merged, sizeof merged);
    delivered = true;
  }
  // `delivered` keeps this copy from overwriting the merge. DM_MODIFY with DM_COPY and an input
  // gives the merged device mode; without an input the same flags give the stored one.
  if ((header->fMode & spl::DM_COPY) && !delivered) {
    uint16_t size = 0;
    if (printer->GetData(PerPrinter::kDevMode, out, kDevModeSize, &size) != 0) return 0;
    delivered = true;
  }
  if (delivered && (out->ProgramFlags & 0x4000)) out->dmPublic.dmFields &= ~DM_COPIES;
  return 1;
}

int32_t CallCommonPropertySheetUI(ui::HWND owner, spl::DOCUMENTPROPERTYHEADER* header) {
  win::Module* compstui = nullptr;
  if (!win::Ok(win::Module::Load(u"compstui.dll", &compstui))) return -1;
  auto run = reinterpret_cast<ui::CommonPropertySheetUIWFn>(compstui->Symbol("CommonPropertySheetUIW"));
  // A library without the entry gives -1, as a failed load does, and so does a negative return of
  // the call. Otherwise the sheet's own result is passed on, so 0 for a cancelled sheet stays
  // distinct from failure.
  int32_t answer = -1;
  if (run) {
    ui::DWORD result = 0;
    const int32_t r = run(owner, &DrvDocumentPropertySheets,
                          reinterpret_cast<ui::LPARAM>(header), &result);
    answer = r < 0 ? -1 : int32_t(result);
  }
  win::Module::Free(compstui);
  return answer;
}

int32_t RunDocumentProperties(ui::HWND owner, spl::HANDLE printer, char16_t* device, DEVMODEW* out, DEVMODEW* in,
                              uint32_t mode) {
  spl::DOCUMENTPROPERTYHEADER header;
  header.hPrinter = printer;
  header.pszPrinterName = device;
  header.pdmIn = in;
  header.pdmOut = out;
  header.fMode = mode;
  return (mode & spl::DM_PROMPT) ? CallCommonPropertySheetUI(owner, &header) : DocumentPropertiesNoUI(&header);
}

extern "C" int32_t DrvDocumentProperties(ui::HWND owner, spl::HANDLE printer, char16_t* device, DEVMODEW* out,
                                         DEVMODEW* in, uint32_t mode) {
  if (mode == 0 || !out) return int32_t(kDevModeSize);
  const int32_t r = RunDocumentProperties(owner, printer, device, out, in, mode);
  // Success becomes 1 (IDOK) and 0 becomes 2 (IDCANCEL), while negative errors pass through. A
  // device-mode size cannot arrive here and be taken for success, because both size queries
  // returned above.
  return r > 0 ? 1 : r == 0 ? 2 : r;
}

extern "C" int32_t DrvAdvancedDocumentProperties(ui::HWND owner, spl::HANDLE printer, char16_t* device,
                                                 DEVMODEW* out, DEVMODEW* in) {
  if (!out) return int32_t(kDevModeSize);
  // DM_COPY is what makes WantsOutput accept the buffer when the sheet closes. Failure and cancel
  // both end as 0 here, unlike in DrvDocumentProperties.
  return RunDocumentProperties(owner, printer, device, out, in, spl::DM_COPY | spl::DM_PROMPT | spl::DM_ADVANCED) > 0
             ? 1
             : 0;
}

namespace {

// What one document sheet keeps from INIT to DESTROY.
struct DocumentSession {
  DRIVERDEVMODE working{};
  std::unique_ptr<DocPropertySheet> sheet;
};

bool WantsOutput(const spl::DOCUMENTPROPERTYHEADER* header) {
  return (header->fMode & (spl::DM_UPDATE | spl::DM_COPY)) && header->pdmOut;
}

int32_t InitDocumentSheet(ui::PROPSHEETUI_INFO* info, spl::DOCUMENTPROPERTYHEADER* header) {
  int32_t status = -1;
  PerPrinter printer(&status, u"", header->pszPrinterName);
  if (status != 0 || !printer.IsValid()) return 0;
  auto session = std::make_unique<DocumentSession>();
  DRIVERDEVMODE& dm = session->working;
  const auto* in = reinterpret_cast<const DRIVERDEVMODE*>(header->pdmIn);
  // The caller's device mode is used only when it is valid and a prompt was asked for. In the
  // other cases the printer's stored one is loaded and given the name the caller used.
  if (in && IsDevModeValid(in) && (header->fMode & spl::DM_PROMPT)) {
    std::memcpy(&dm, in, sizeof dm);
  } else {
    uint16_t size = 0;
    if (printer.GetData(PerPrinter::kDevMode, &dm, sizeof dm, &size) != 0) return 0;
    CopyName(dm.dmPublic.dmDeviceName, 32, header->pszPrinterName);
  }
  // The program's name and rules go into the device mode before it is turned into sheet settings,
  // so the controls open on the adjusted values.
  if (const std::u16string program = CallingProgram(); !IsSpoolerProgram(program)) {
    SetProgramName(&dm, program);
    ApplyProgramRules(&dm);
  }
  SHEETSETTINGS settings{};
  DevModeToSettings(&settings, &dm);
  CopyName(settings.DeviceName, 32, header->pszPrinterName);
  CopyName(settings.PrinterName, 260, header->pszPrinterName);
  printer.GetInfo(PerPrinter::kPort, settings.PortName, 128);
  session->sheet = std::make_unique<DocPropertySheet>(nullptr, PropuiModule(), &settings, &AddPageCallback, info);
  DocPropertySheet& sheet = *session->sheet;
  if (!sheet.IsUsable()) return 0;
  const bool allowed = !(header->fMode & spl::DM_NOPERMISSION);
  sheet.SetInputEnabled(allowed);
  if (!allowed) sheet.Link().ShowError(kNoPermissionError, int16_t(sheet.ModelIndex()));
  // While Run works, the unique_ptr still owns the session and UserData only points to it. On
  // failure UserData must go back to 0, or a later DESTROY would delete the session a second time.
  info->UserData = reinterpret_cast<ui::UINT_PTR>(session.get());
  if (sheet.Run() != 1) {
    info->UserData = 0;
    return 0;
  }
  // Ownership passes to UserData here, and DESTROY deletes the session. Result starts at 0, so a
  // sheet closed without an accepted answer leaves pdmOut alone.
  session.release();
  info->Result = 0;
  return 1;
}

}  // namespace

ui::LONG_PTR AddPageCallback(const ui::PROPSHEETPAGEW* page, ui::PROPSHEETUI_INFO* info) {
  if (!page || !info || !info->pfnComPropSheet) return 0;
  return info->pfnComPropSheet(info->hComPropSheet, ui::CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<ui::LPARAM>(page),
                               0);
}

extern "C" int32_t DrvDocumentPropertySheets(ui::PROPSHEETUI_INFO* info, ui::LPARAM param) {
  // Without an info record `param` is the header itself. With one, the header comes from
  // lParamInit and the meaning of `param` depends on the reason.
  if (!info) return DocumentPropertiesNoUI(reinterpret_cast<spl::DOCUMENTPROPERTYHEADER*>(param));
  auto* header = reinterpret_cast<spl::DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  if (!header) return -1;
  auto* session = reinterpret_cast<DocumentSession*>(info->UserData);
  switch (info->Reason) {
    case ui::PROPSHEETUI_REASON_INIT: return InitDocumentSheet(info, header);
    case ui::PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* out = reinterpret_cast<ui::PROPSHEETUI_INFO_HEADER*>(param);
      if (!out) return -1;
      out->Flags = ui::PSUIHDRF_PROPTITLE;
      out->pTitle = header->pszPrinterName;
      out->hInst = PropuiModule();
      out->IconID = 0;
      return 1;
    }
    case ui::PROPSHEETUI_REASON_DESTROY:
      info->UserData = 0;
      // The copy must come before the delete, since its source lies inside the session. It reads
      // only `working`, which SET_RESULT brought up to date.
      if (session && info->Result == 1 && WantsOutput(header))
        std::memcpy(header->pdmOut, &session->working, kDevModeSize);
      delete session;
      return 1;
    case ui::PROPSHEETUI_REASON_SET_RESULT: {
      auto* result = reinterpret_cast<const ui::SETRESULT_INFO*>(param);
      if (!session || !result) return -1;
      // The controls are folded into the working device mode whatever the answer is; Result alone
      // decides whether the caller gets it.
      const SHEETSETTINGS settings = session->sheet->Current();
      SettingsToDevMode(&settings, &session->working);
      if (info->Result == 1 && WantsOutput(header)) std::memcpy(header->pdmOut, &session->working, kDevModeSize);
      info->Result = ui::UINT_PTR(result->Result);
      return 1;
    }
    default: return -1;
  }
}
