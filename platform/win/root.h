#pragma once
#include <filesystem>
#include <string_view>

#include "platform/win/export.h"

namespace win {

namespace fs = std::filesystem;

// The runtime root holds all stand-in state: $BREVANT_ROOT, else
// $XDG_DATA_HOME/brevant, else ~/.local/share/brevant. It is read on every
// call so that a test can point a process (and the processes it starts) at
// a root of its own.
WIN_API fs::path RuntimeRoot();
WIN_API fs::path WindowsDir();   // profile (INI) files
WIN_API fs::path DriversDir();   // printer-driver directory
WIN_API fs::path RegistryDir();  // one file per hive
WIN_API fs::path SpoolDir();     // printers, ports, jobs
WIN_API fs::path RunDir();       // named objects

// A file that stands for a named object of the given kind ("mutex", "shm",
// ...). Names are case-sensitive; every byte outside [A-Za-z0-9._-] is
// escaped so that no name can leave the folder.
WIN_API fs::path NamedObjectPath(std::string_view kind, std::u16string_view name);

// Finds an existing entry of dir whose name equals name without regard to
// case; else dir/name. A name holding a path separator or naming "." or
// ".." is refused (empty result).
WIN_API fs::path ResolveNoCase(const fs::path& dir, std::u16string_view name);

}  // namespace win
