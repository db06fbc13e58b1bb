#pragma once
// What the spooler and the graphics interface hand a printer driver's
// user-interface entries: the records of the document-properties, device
// property-sheet and device-query calls, the start-of-document record, the
// device-context event record, and the numbers of those calls. In-process
// records with native pointers. Shared by DRVSHIM and PROPUI.
#include <cstdint>

#include "platform/spooler/spooler_types.h"

struct DEVMODEW;  // the driver's public device mode (engine/common/devmode.h)
namespace ui {
struct HWND__;            // a window (platform/ui/types.h)
struct PROPSHEETUI_INFO;  // the common sheet's call record (platform/ui/common_sheet.h)
}  // namespace ui

namespace spl {

// fMode of the document-properties calls.
enum : uint32_t {
  DM_UPDATE = 0x1,
  DM_COPY = 0x2,
  DM_PROMPT = 0x4,
  DM_MODIFY = 0x8,
  DM_ADVANCED = 0x10,
  DM_NOPERMISSION = 0x20,
};

struct DOCUMENTPROPERTYHEADER {
  uint16_t cbSize = sizeof(DOCUMENTPROPERTYHEADER);
  uint16_t Reserved = 0;
  HANDLE hPrinter = nullptr;
  char16_t* pszPrinterName = nullptr;
  DEVMODEW* pdmIn = nullptr;
  DEVMODEW* pdmOut = nullptr;
  uint32_t cbOut = 0;
  uint32_t fMode = 0;
};

struct DEVICEPROPERTYHEADER {
  uint16_t cbSize = sizeof(DEVICEPROPERTYHEADER);
  uint16_t Flags = 0;
  HANDLE hPrinter = nullptr;
  char16_t* pszPrinterName = nullptr;
};

struct DEVQUERYPRINT_INFO {
  uint16_t cbSize = sizeof(DEVQUERYPRINT_INFO);
  uint16_t Level = 1;
  HANDLE hPrinter = nullptr;
  DEVMODEW* pDevMode = nullptr;
  char16_t* pszErrorStr = nullptr;
  uint32_t cchErrorStr = 0;
  uint32_t cchNeeded = 0;
};

struct DOCINFOW {
  int32_t cbSize = sizeof(DOCINFOW);
  const char16_t* lpszDocName = nullptr;
  const char16_t* lpszOutput = nullptr;
  const char16_t* lpszDatatype = nullptr;
  uint32_t fwType = 0;
};

// What DOCUMENTEVENT_CREATEDCPRE's input points to: the application's
// device mode is its third member.
struct DOCEVENT_CREATEDCPRE {
  char16_t* pszDriver = nullptr;
  char16_t* pszDevice = nullptr;
  DEVMODEW* pdm = nullptr;
  BOOL bIC = 0;
};

// What a level-1 upgrade names.
struct DRIVER_UPGRADE_INFO_1 {
  char16_t* pPrinterName = nullptr;
  char16_t* pOldDriverDirectory = nullptr;
};

// Capability indexes of DrvDeviceCapabilities.
enum : uint16_t {
  DC_FIELDS = 1,
  DC_PAPERS = 2,
  DC_PAPERSIZE = 3,
  DC_MINEXTENT = 4,
  DC_MAXEXTENT = 5,
  DC_BINS = 6,
  DC_DUPLEX = 7,
  DC_SIZE = 8,
  DC_EXTRA = 9,
  DC_VERSION = 10,
  DC_DRIVER = 11,
  DC_BINNAMES = 12,
  DC_ENUMRESOLUTIONS = 13,
  DC_FILEDEPENDENCIES = 14,
  DC_TRUETYPE = 15,
  DC_PAPERNAMES = 16,
  DC_ORIENTATION = 17,
  DC_COPIES = 18,
  DC_BINADJUST = 19,
  DC_EMF_COMPLIANT = 20,
};
inline constexpr uint32_t kBinNameChars = 24, kPaperNameChars = 64;

// Modes of DrvConvertDevMode.
enum : uint32_t { CDM_CONVERT = 1, CDM_CONVERT351 = 2, CDM_DRIVER_DEFAULT = 4 };

// Events of DrvDocumentEvent and their answers.
enum : int32_t {
  DOCUMENTEVENT_CREATEDCPRE = 1,
  DOCUMENTEVENT_CREATEDCPOST = 2,
  DOCUMENTEVENT_RESETDCPRE = 3,
  DOCUMENTEVENT_RESETDCPOST = 4,
  DOCUMENTEVENT_STARTDOC = 5,
  DOCUMENTEVENT_STARTPAGE = 6,
  DOCUMENTEVENT_ENDPAGE = 7,
  DOCUMENTEVENT_ENDDOC = 8,
  DOCUMENTEVENT_ABORTDOC = 9,
  DOCUMENTEVENT_DELETEDC = 10,
  DOCUMENTEVENT_SUCCESS = 1,
  DOCUMENTEVENT_FAILURE = -1,
};

// Events of DrvPrinterEvent.
enum : int32_t {
  PRINTER_EVENT_ADD_CONNECTION = 1,
  PRINTER_EVENT_DELETE_CONNECTION = 2,
  PRINTER_EVENT_INITIALIZE = 3,
  PRINTER_EVENT_DELETE = 4,
  PRINTER_EVENT_CACHE_REFRESH = 5,
};

// The driver's document-properties entries as the driver defines them,
// for the spooler to call them through.
using DrvDocumentPropertiesFn = int32_t (*)(ui::HWND__* window, HANDLE printer, char16_t* device, DEVMODEW* out,
                                            DEVMODEW* in, uint32_t mode);
using DrvDocumentPropertySheetsFn = int32_t (*)(ui::PROPSHEETUI_INFO* info, intptr_t param);

}  // namespace spl
