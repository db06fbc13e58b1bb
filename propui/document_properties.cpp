// The document-properties calls: the common property-sheet protocol, the
// old-style calls and the non-interactive device-mode query.
#include <cstring>

#include "engine/common/per_printer.h"
#include "platform/win/module.h"
#include "propui/devmode_edit.h"
#include "propui/entries.h"

namespace {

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
  header->cbOut = kDevModeSize;
  if (header->fMode == 0 || !header->pdmOut) return int32_t(kDevModeSize);
  std::unique_ptr<PerPrinter> holder;
  PerPrinter* printer = OpenPrinter(header, &holder);
  if (!printer) return 0;
  auto* out = reinterpret_cast<DRIVERDEVMODE*>(header->pdmOut);
  bool delivered = false;
  if ((header->fMode & spl::DM_MODIFY) && header->pdmIn) {
    DRIVERDEVMODE merged{};
    if (printer->GetData(PerPrinter::kDevMode, &merged, sizeof merged, nullptr) != 0) return 0;
    MergeDevMode(&merged, header->pdmIn, *printer);
    if (merged.ProgramFlags & 0x80) printer->SetData(PerPrinter::kDevMode, &merged, sizeof merged);
    std::memcpy(out, &merged, sizeof merged);
    delivered = true;
  }
  if ((header->fMode & spl::DM_COPY) && !delivered) {
    if (printer->GetData(PerPrinter::kDevMode, out, kDevModeSize, nullptr) != 0) return 0;
    delivered = true;
  }
  if (delivered && (out->ProgramFlags & 0x4000)) out->dmPublic.dmFields &= ~DM_COPIES;
  return 1;
}

int32_t CallCommonPropertySheetUI(ui::HWND owner, spl::DOCUMENTPROPERTYHEADER* header) {
  win::Module* compstui = nullptr;
  if (!win::Ok(win::Module::Load(u"compstui.dll", &compstui))) return -1;
  auto run = reinterpret_cast<ui::CommonPropertySheetUIWFn>(compstui->Symbol("CommonPropertySheetUIW"));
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
  return r > 0 ? 1 : r == 0 ? 2 : r;
}

extern "C" int32_t DrvAdvancedDocumentProperties(ui::HWND owner, spl::HANDLE printer, char16_t* device,
                                                 DEVMODEW* out, DEVMODEW* in) {
  if (!out) return int32_t(kDevModeSize);
  return RunDocumentProperties(owner, printer, device, out, in, spl::DM_COPY | spl::DM_PROMPT | spl::DM_ADVANCED) > 0
             ? 1
             : 0;
}

extern "C" int32_t DrvDocumentPropertySheets(ui::PROPSHEETUI_INFO* info, ui::LPARAM param) {
  if (!info) return DocumentPropertiesNoUI(reinterpret_cast<spl::DOCUMENTPROPERTYHEADER*>(param));
  return -1;  // the document sheet itself is not built yet
}
