#pragma once
// Why a write failed, told after the fact: many writers answer only a
// status (a spooler error, a store's code) and the errno is gone by the
// time a program words its message. These look at the place itself.
#include <filesystem>
#include <string>

#include "platform/win/export.h"

namespace win {

// Why a file cannot be made or replaced at `file`: "<path>: <reason>" for
// a folder or device at the name, or for the nearest folder above it that
// is no folder, cannot be written
// (a read-only file system, no permission) or sits on a full disk, or a
// name too long; empty when none of these shows. A writer that does not
// make missing folders (`makes_folders` false) is stopped by the first
// folder missing, which is then named.
WIN_API std::string WriteProblem(const std::filesystem::path& file, bool makes_folders = true);

// The same for the runtime root: the first of its folders that a job,
// a printer or a setting is written into and that cannot be written.
WIN_API std::string RootWriteProblem();

}  // namespace win
