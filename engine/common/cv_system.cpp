#include "engine/common/cv_routines.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

TCVSysArch ProbeArchitecture() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // A processor without CPUID leaf 1 predates the Pentium class.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return kArch486;
  return (edx & (1u << 23)) ? kArchPentiumMMX : kArchPentium;
#else
  return kArchNotIntel;
#endif
}

}  // namespace

TCVSysArch CVSystemArchitecture() {
  // CPUID is slow under virtualisation; the answer never changes.
  static const TCVSysArch arch = ProbeArchitecture();
  return arch;
}

int32_t CVHasFloatingPoint() {
  // Every Pentium-class and x86-64 processor carries the x87 unit; the
  // architecture answers for it.
  return CVSystemArchitecture() != kArchNotIntel ? 1 : 0;
}

TCVOS CVGetOSVersion() {
  switch (CSGetOSVersion()) {
    case kCSWin31:
      return kCVOSWin31;
    case kCSWin95:
      return kCVOSWin95;
    case kCSWinNT:
      return kCVOSWinNT;
    default:
      return kCVOSOther;
  }
}

int32_t CVIsError(int32_t status, void*) { return status < 0 ? 1 : 0; }
