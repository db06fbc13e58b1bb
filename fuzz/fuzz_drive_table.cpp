// The drive table is a text file of the root: any bytes in it answer every
// drive letter with a type and a folder, or none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "platform/win/drives.h"
#include "platform/win/root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchRoot root("fuzz-drives-");
  fuzz::WriteInput((win::RuntimeRoot() / "drives").string(), data, size);
  for (char16_t letter = u'@'; letter <= u'z'; ++letter) {
    const uint32_t type = win::GetDriveType(letter);
    if (type > win::DRIVE_RAMDISK) __builtin_trap();
    (void)win::DriveRoot(letter);
  }
  // A change keeps the table readable.
  if (win::Ok(win::SetDrive(u'Q', win::DRIVE_FIXED, root.path())) && win::GetDriveType(u'q') != win::DRIVE_FIXED)
    __builtin_trap();
  return 0;
}
