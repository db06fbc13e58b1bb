#pragma once
#include <filesystem>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/lfile.h"

// Files named by drive-letter paths ("c:\dir\name"). Each drive is a folder
// of the runtime root, <root>/drives/<letter>, which exists as a drive's
// root does; folders below it are only there when made.
namespace win {

namespace fs = std::filesystem;

// The native path of a drive-letter path; '\' and '/' both separate. A
// path without a drive letter is taken on drive c. Empty result for an
// empty path, a drive that is not a letter, or a component "." or "..".
WIN_API fs::path DrivePath(std::string_view path);

// Creates a new file for reading and writing; fails when anything, a link
// included, is already there. A handle or HFILE_ERROR.
WIN_API HFILE CreateNewFile(const fs::path& path);

}  // namespace win
