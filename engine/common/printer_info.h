#pragma once
#include <cstdint>

#include "platform/spooler/spooler_types.h"
#include "platform/win/lfile.h"

// Single pieces of printer information from the spooler. A null handle
// makes a routine open the printer by name for reading and close it again.
// Sizes count characters with the terminator. Results are 0 or the codes
// of util_status.h.

// Opens a printer to read its information: "\\server\printer" with server
// read access, then with all printer access; any other name with printer
// read access.
bool OpenPrinterForInfo(const char16_t* printer_name, spl::HANDLE* printer);

// A printer opened for information, or the caller's handle; closed with the
// object when it was opened here.
class InfoPrinter {
 public:
  InfoPrinter(const char16_t* printer_name, spl::HANDLE given);
  ~InfoPrinter();
  InfoPrinter(const InfoPrinter&) = delete;
  InfoPrinter& operator=(const InfoPrinter&) = delete;
  spl::HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  spl::HANDLE handle_ = nullptr;
  bool owned_ = false;
};

// The port without a trailing ':'; -744 with the cut name when it does not
// fit, -740 for any other failure.
int32_t GetPrinterPortName(const char16_t* printer_name, spl::HANDLE printer, char16_t* buffer, uint32_t size);

// The printer data value "Printer Model Name"; else the same key in the
// printer's section of the main settings store; else the printer name itself
// with the error of the spooler step (-745 or -742). The buffer always holds
// a usable name.
int32_t GetPrinterModelName(const char16_t* printer_name, spl::HANDLE printer, char16_t* buffer, uint32_t size);

// The settings key: the server part of a "\\server\printer" name (through
// its closing '\'), the model name and the "Install Time" printer data
// value. -740 for a null name, -744 when the key does not fit or the install
// time is missing (the key built so far is delivered), -745 when the printer
// cannot be opened, else the model-name error.
int32_t BuildPrinterStoreKey(const char16_t* printer_name, spl::HANDLE printer, char16_t* buffer, uint32_t size);

// Kinds of QueryPrinterInfo.
enum : int32_t {
  kQueryPort = 1,     // the port as the spooler names it, into kQueryPortChars characters
  kQueryDevMode = 3,  // the stored DRIVERDEVMODE, or the defaults, 1,374 bytes
};
inline constexpr uint32_t kQueryPortChars = 128;

// -745 when the printer cannot be opened, -740 when its information cannot
// be read, -744 for a null buffer or a port that does not fit, -743 for
// another kind. A stored device mode that is not valid is answered with the
// defaults for the printer's name, every other byte zero.
int32_t QueryPrinterInfo(int32_t kind, const char16_t* printer_name, spl::HANDLE printer, void* buffer);

// Open a file named by a UTF-16 path with OpenFile (style) or _lopen
// (mode). The path reaches the file system as UTF-8, without loss. A handle,
// or -1.
win::HFILE OpenFileWide(const char16_t* path, uint32_t style);
win::HFILE OpenFileLow(const char16_t* path, int32_t mode);
