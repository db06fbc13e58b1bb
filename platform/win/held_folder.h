#pragma once
// A short name for a folder whose own path is too long for a fixed-size
// name field (a record's file name): the folder reached through a
// descriptor that this process holds open on it. Such a name serves this
// process only.
#include <filesystem>
#include <string>

#include "platform/win/export.h"

namespace win {

// "/proc/self/fd/N", N a descriptor (O_PATH) held on `folder` for the rest
// of the process: the same one on each call while the folder at that path
// is the one it was opened on, a new one once the folder was replaced. A
// descriptor is never closed, so a name made from it never comes to reach
// whatever else might take its number. Empty when `folder` is no folder
// or cannot be opened.
WIN_API std::string HeldFolderPath(const std::filesystem::path& folder);

}  // namespace win
