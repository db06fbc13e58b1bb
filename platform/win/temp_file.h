#pragma once
#include <cstdint>

#include "platform/win/export.h"
#include "platform/win/lfile.h"

namespace win {

// Room for a path of GetTempFileNameW, terminator included.
inline constexpr uint32_t MAX_PATH = 260;

// Creates path (UTF-8, '\' or '/' separated) as a new, empty file open for
// reading and writing, as CreateFile does with CREATE_NEW: it fails when the
// name exists in any form, a link included, which is never followed. A
// handle for the 16-bit-era calls, or HFILE_ERROR; *exists (may be null)
// tells a name already taken from other failures.
WIN_API HFILE CreateNewFile(const char* path, bool* exists = nullptr);

// Names a temporary file: the directory, a '\' unless it ends in one, the
// first three characters of the prefix, the number in upper-case hex and
// ".TMP". With unique 0 the number is chosen (starting from the clock,
// skipping names in use) and the file is created empty, exclusively; with
// another unique its low 16 bits are used and nothing is created. The
// number, or 0 when the name does not fit MAX_PATH or no file could be
// made. temp_name holds MAX_PATH characters.
WIN_API uint32_t GetTempFileNameW(const char16_t* path, const char16_t* prefix, uint32_t unique, char16_t* temp_name);

}  // namespace win
