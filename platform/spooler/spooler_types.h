#pragma once
#include <cstdint>

// Types, access rights and error values of the spooler stand-in, in the
// forms the Windows spooler gives them.
namespace spl {

// Non-zero for success.
using BOOL = int32_t;

// An open printer.
struct PrinterObject;
using HANDLE = PrinterObject*;

// Access rights asked for when a printer is opened.
enum : uint32_t {
  SERVER_ENUMERATE = 0x00000002,
  PRINTER_ACCESS_ADMINISTER = 0x00000004,
  PRINTER_ACCESS_USE = 0x00000008,
  STANDARD_RIGHTS_READ = 0x00020000,
  STANDARD_RIGHTS_REQUIRED = 0x000F0000,
  SERVER_READ = STANDARD_RIGHTS_READ | SERVER_ENUMERATE,                                           // 0x20002
  PRINTER_READ = STANDARD_RIGHTS_READ | PRINTER_ACCESS_USE,                                        // 0x20008
  PRINTER_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE,  // 0xF000C
};

// Printer attributes.
enum : uint32_t {
  PRINTER_ATTRIBUTE_NETWORK = 0x00000010,
  PRINTER_ATTRIBUTE_LOCAL = 0x00000040,
};

// Which printers EnumPrintersW lists.
enum : uint32_t {
  PRINTER_ENUM_LOCAL = 0x00000002,
  PRINTER_ENUM_CONNECTIONS = 0x00000004,
};

// Port type bits of PORT_INFO_2W.
enum : uint32_t {
  PORT_TYPE_WRITE = 0x1,
  PORT_TYPE_READ = 0x2,
  PORT_TYPE_REDIRECTED = 0x4,
  PORT_TYPE_NET_ATTACHED = 0x8,
};

// Types of printer data values.
enum : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
};

// Error values (GetLastError, and the results of the printer data calls).
enum : uint32_t {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DATA = 13,
  ERROR_WRITE_FAULT = 29,
  ERROR_READ_FAULT = 30,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_DISK_FULL = 112,  // a spool write met a full disk (or the file-size limit)
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_INVALID_LEVEL = 124,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_MORE_DATA = 234,
  ERROR_INVALID_PRINTER_NAME = 1801,
  ERROR_INVALID_FLAGS = 1004,
  ERROR_PRINTER_ALREADY_EXISTS = 1802,
};

// Limits of the printer table, in characters without the terminator.
inline constexpr uint32_t kMaxPrinterName = 259;
inline constexpr uint32_t kMaxPortName = 259;
inline constexpr uint32_t kMaxMonitorName = 259;
inline constexpr uint32_t kMaxPortDescription = 259;
inline constexpr uint32_t kMaxDriverName = 259;
inline constexpr uint32_t kMaxValueName = 255;
inline constexpr uint32_t kMaxValueBytes = 1u << 20;

// What OpenPrinterW is asked for; a null record, or DesiredAccess 0, asks
// for PRINTER_ACCESS_USE.
struct PRINTER_DEFAULTSW {
  char16_t* pDatatype = nullptr;
  uint8_t* pDevMode = nullptr;
  uint32_t DesiredAccess = 0;
};

// Level-2 printer information. GetPrinterW places the texts and the device
// mode in the caller's buffer behind this record; members the table does not
// keep are null or 0. pDevMode is null or a device mode whose public size
// (offset 68) and private size (offset 70) add up to the bytes it holds.
struct PRINTER_INFO_2W {
  char16_t* pServerName;
  char16_t* pPrinterName;
  char16_t* pShareName;
  char16_t* pPortName;
  char16_t* pDriverName;
  char16_t* pComment;
  char16_t* pLocation;
  uint8_t* pDevMode;
  char16_t* pSepFile;
  char16_t* pPrintProcessor;
  char16_t* pDatatype;
  char16_t* pParameters;
  void* pSecurityDescriptor;
  uint32_t Attributes;
  uint32_t Priority;
  uint32_t DefaultPriority;
  uint32_t StartTime;
  uint32_t UntilTime;
  uint32_t Status;
  uint32_t cJobs;
  uint32_t AveragePPM;
};

// Level-5 printer information. GetPrinterW places the texts in the caller's
// buffer behind this record.
struct PRINTER_INFO_5W {
  char16_t* pPrinterName;
  char16_t* pPortName;
  uint32_t Attributes;
  uint32_t DeviceNotSelectedTimeout;  // ms
  uint32_t TransmissionRetryTimeout;  // ms: WIN.INI [windows] "TransmissionRetryTimeout" s, 45 by default
};

// Level-2 port information. EnumPortsW places the texts in the caller's
// buffer behind the records.
struct PORT_INFO_2W {
  char16_t* pPortName;
  char16_t* pMonitorName;
  char16_t* pDescription;
  uint32_t fPortType;
  uint32_t Reserved;
};

// Level-4 printer information: a local printer (no server, LOCAL) or a
// printer connection ("\\server\printer", its server, NETWORK).
struct PRINTER_INFO_4W {
  char16_t* pPrinterName;
  char16_t* pServerName;
  uint32_t Attributes;
};

// Level-1 driver information: the driver's name, behind the record in the
// caller's buffer.
struct DRIVER_INFO_1W {
  char16_t* pName;
};

}  // namespace spl
