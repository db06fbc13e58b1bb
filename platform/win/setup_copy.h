#pragma once
// The installer's copy call: a file of an installation medium is either
// there as it is or compressed, under its name with the last character
// replaced by '_' ("SETUP.EX_"); compressed files are gzip data.
#include <filesystem>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// The compressed name of a file: its last character replaced by '_'.
WIN_API fs::path CompressedName(const fs::path& file);

// Copies `source`, or decompresses its compressed form when only that is
// there, to `target` (replaced in one step, so a failed copy leaves the old
// file or none); an executable source stays executable. NotFound when
// neither form is there, BadFormat for compressed data that is not gzip or
// ends early, IoError when the target cannot be written.
WIN_API Status SetupDecompressOrCopyFile(const fs::path& source, const fs::path& target);

}  // namespace win
