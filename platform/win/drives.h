#pragma once
// The drive table: which drive letters exist, of what type, and which
// folder stands for each drive's root. Kept in the runtime root's file
// "drives/table", one line "LETTER TYPE FOLDER" per drive. DrivePath is the one
// mapping of drive-letter paths to files.
#include <cstdint>
#include <filesystem>
#include <string_view>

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

// The native path of a drive-letter path ("c:\dir\name"); '\' and '/' both
// separate. A drive the table names is its folder; any other drive is the
// folder <root>/drives/<letter>, made (private) on first use, so a path
// never leaves the runtime root unless the table sends it elsewhere. A
// path without a drive letter is taken on drive c. Empty result for an
// empty path, a drive that is not a letter, a component "." or "..", or a
// network or device name ("\\server\share", "\\?\...": there are no
// shares, and taking one as a folder of drive c would quietly put its
// files somewhere else).
WIN_API fs::path DrivePath(std::string_view path);
// As DrivePath, for a folder: a bare drive ("d:", "d:\") is the drive's
// root folder.
WIN_API fs::path DriveFolderPath(std::string_view path);

// Sets up or removes a drive (installation and tests).
WIN_API Status SetDrive(char16_t letter, uint32_t type, const fs::path& folder);
WIN_API Status RemoveDrive(char16_t letter);

}  // namespace win
