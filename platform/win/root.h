#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// The runtime root holds all stand-in state: $BREVANT_ROOT, else
// $XDG_DATA_HOME/brevant (when absolute), else <home>/.local/share/brevant,
// the home taken from $HOME or else from the password database. It is read
// on every call so that a test can point a process (and the processes it
// starts) at a root of its own. A relative $BREVANT_ROOT is made absolute
// against the working folder as the process starts (in its environment, for
// the processes it starts too). Empty when no home is known.
WIN_API fs::path RuntimeRoot();

// The identity of the root folder as it is now (device and inode), 0 when
// it is missing. A process that may outlive its root compares it with the
// one it began under: a root made again by a late write is another folder.
WIN_API uint64_t RuntimeRootId();

// Makes the root (mode 0700, and the folders missing above it, whatever
// the umask) when it is missing, and checks it and its path
// (RootPathProblem): a root that is not a folder of this user, that others
// may write to, reached through another user's link or below a folder that
// others may write without the sticky bit, is Refused (libraries would be
// loaded and programs started from it, and others could move it under
// its jobs), with the reason in *why; so is a root still relative (named
// so after the start), which would name another folder after a change of
// folder.
WIN_API Status EnsureRuntimeRoot(std::string* why = nullptr);
// For a program's start: false, with "<program>: runtime root ...: <why>"
// written to standard error, when the root is refused.
WIN_API bool RequireSafeRoot(std::string_view program);

// The folders of the root, made private (0700) on first use; only made
// when the root itself passes EnsureRuntimeRoot.
WIN_API fs::path WindowsDir();   // profile (INI) files
WIN_API fs::path DriversDir();   // printer-driver directory
WIN_API fs::path RegistryDir();  // one file per hive
WIN_API fs::path SpoolDir();     // printers, ports, jobs
WIN_API fs::path RunDir();       // named objects
WIN_API fs::path TempDir();      // temporary files of the system

// A folder below the root (a relative path), made private (0700) on first
// use, with the folders on the way; only made when the root itself passes
// EnsureRuntimeRoot.
WIN_API fs::path RootFolder(const fs::path& relative);
// The folder of the named objects of one kind, in RunDir(), private.
WIN_API fs::path RunFolder(std::string_view kind);

// A file that stands for a named object of the given kind ("mutex", "shm",
// ...). Names are case-sensitive; every byte outside [A-Za-z0-9._-] is
// escaped so that no name can leave the folder. A name longer than
// kMaxObjectName once escaped keeps its start and ends in '~' and a digest
// of the whole name, so that any name, under any root, makes a file name
// and a socket address that fit.
inline constexpr size_t kMaxObjectName = 80;
WIN_API fs::path NamedObjectPath(std::string_view kind, std::u16string_view name);

// Finds an existing entry of dir whose name equals name without regard to
// case; else dir/name. A name holding a path separator or naming "." or
// ".." is refused (empty result).
WIN_API fs::path ResolveNoCase(const fs::path& dir, std::u16string_view name);

}  // namespace win
