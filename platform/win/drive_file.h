#pragma once
#include <filesystem>
#include <string_view>

#include "platform/win/drives.h"
#include "platform/win/export.h"
#include "platform/win/lfile.h"

// Files named by drive-letter paths ("c:\dir\name"), mapped by DrivePath
// (drives.h).
namespace win {

namespace fs = std::filesystem;

// Creates a new file for reading and writing, private to the user; fails
// when anything, a link included, is already there. A handle or
// HFILE_ERROR.
WIN_API HFILE CreateNewFile(const fs::path& path);

}  // namespace win
