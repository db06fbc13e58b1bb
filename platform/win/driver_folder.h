#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "platform/win/export.h"

namespace win {

// The build's printer-driver folder for a program of the build: the
// program's own folder when it holds the printer driver's module
// (DRVSHIM's), else the "drivers" folder beside it. Empty when neither
// does or the program's path cannot be read.
WIN_API std::filesystem::path BuildDriverFolder();

// Fills the folder `to` (made when missing) with links to every entry of
// `from`; entries `to` already has are kept, also those another process
// links meanwhile. A relative link of `from` (a version subfolder naming
// the folder itself) stays relative, so it names `to`. False with the
// reason in *error when `to` cannot be made or a link cannot be made.
WIN_API bool LinkDriverFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                              std::string* error);

// As LinkDriverFolder, but under a lock on `to` that every filler takes,
// and only when `filled` (called under the lock) says `to` lacks what the
// caller needs: a process that finds the folder filled never sees another
// one's half-made fill.
WIN_API bool FillDriverFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::function<bool()>& filled, std::string* error);

}  // namespace win
