#pragma once
// The drive table: which drive letters exist, of what type, and which
// folder stands for each drive's root. Kept in the runtime root's file
// "drives", one line "LETTER TYPE FOLDER" per drive.
#include <cstdint>
#include <filesystem>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

enum DriveType : uint32_t {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

// The type of drive A-Z (either case); DRIVE_NO_ROOT_DIR for a letter the
// table lacks or that is no drive letter.
WIN_API uint32_t GetDriveType(char16_t letter);
// The folder that stands for the drive's root; empty when there is none.
WIN_API fs::path DriveRoot(char16_t letter);

// Sets up or removes a drive (installation and tests).
WIN_API Status SetDrive(char16_t letter, uint32_t type, const fs::path& folder);
WIN_API Status RemoveDrive(char16_t letter);

}  // namespace win
