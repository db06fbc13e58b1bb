#pragma once
// Working files whose names carry no owner (a job's spill file): the
// process that makes one holds a lock on it while it has it open, so a file
// that nobody holds was left by a process that died before it could remove
// it, and can be reclaimed without ever touching a live process's file.
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/lfile.h"

namespace win {

// As CreateNewFile (temp_file.h), with the owner's lock taken before any
// reclaimer of the folder can see the file. The lock goes with the handle.
WIN_API HFILE CreateOwnedFile(const char* path, bool* exists = nullptr);

// Removes the files of `dir` whose names `wanted` picks and that no process
// holds: files made by CreateOwnedFile whose makers died. Links, folders
// and other kinds are left alone. The number removed.
WIN_API size_t ReclaimOwnedFiles(const std::filesystem::path& dir,
                                 const std::function<bool(std::string_view name)>& wanted);

}  // namespace win
