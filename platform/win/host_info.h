#pragma once
// What the machine itself is: its processors, its memory and its folder for
// temporary files, as a program that reports on its system asks for them.
#include <cstdint>
#include <string>

#include "platform/win/export.h"

namespace win {

struct ProcessorInfo {
  uint32_t type = 0;   // 586 for the x86 family, 0 for another
  uint32_t count = 1;  // at least 1
  bool mmx = false;    // an x86 processor that has the MMX instructions
};
WIN_API ProcessorInfo GetProcessorInfo();

// Physical memory and the paging space, in kilobytes; all 0 when the
// system does not tell.
struct MemoryStatus {
  uint64_t totalPhysKB = 0, availPhysKB = 0;
  uint64_t totalPageKB = 0, availPageKB = 0;
};
WIN_API MemoryStatus GlobalMemoryStatus();

// The folder for temporary files: TMP, else TEMP, else the current folder;
// empty when none can be had.
WIN_API std::u16string GetTempPathW();

}  // namespace win
