#pragma once
#include <cstdint>

#include "comsvc/cs_types.h"

// Processor classes as the system counts them.
enum TCVSysArch : int32_t {
  kArch386 = 2,
  kArch486 = 3,
  kArchPentium = 4,
  kArchPentiumMMX = 5,
  kArchNotIntel = 6,
};

// The one platform the engine runs on: Windows NT (3). Test programs link
// comsvc/testing/ in place of this definition to run the other systems' branches.
COMSVC_API int32_t CSGetOSVersion();
// 1 on Windows 98; the engine's platform is never that, so 0.
COMSVC_API int32_t CSIsVersion98();
COMSVC_API int32_t CSSystemArchitecture();
COMSVC_API int32_t CSHaveFloatingPoint();
// 1 when the user's default paper is Letter.
COMSVC_API int32_t CSGetDefaultPaperSize();
// The printer-driver directory; n counts characters with the terminator.
COMSVC_API int32_t CSGetPrinterDriverDir(char16_t* buffer, uint32_t n);
// Appends a path separator (when needed) and name to the path in buffer.
COMSVC_API int32_t CSPathCat(char16_t* buffer, uint32_t n, const char16_t* name);
COMSVC_API int32_t CSGetComputerName(char16_t* buffer, uint32_t n);
COMSVC_API int32_t CSGetDefaultUserName(char16_t* buffer, uint32_t n);
