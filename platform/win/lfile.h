#pragma once
#include <cstdint>

#include "platform/win/export.h"

// The 16-bit-era file calls. Paths are 8-bit text in UTF-8; '\' and '/'
// both separate path components. Files they create are private to the
// user. Share modes are accepted and not enforced.
namespace win {

using HFILE = int32_t;
inline constexpr HFILE HFILE_ERROR = -1;

// Open styles of OpenFile; the low bits are also the modes of _lopen.
enum : uint32_t {
  OF_READ = 0x0000,
  OF_WRITE = 0x0001,
  OF_READWRITE = 0x0002,
  OF_SHARE_COMPAT = 0x0000,
  OF_SHARE_EXCLUSIVE = 0x0010,
  OF_SHARE_DENY_WRITE = 0x0020,
  OF_SHARE_DENY_READ = 0x0030,
  OF_SHARE_DENY_NONE = 0x0040,
  OF_DELETE = 0x0200,
  OF_CREATE = 0x1000,
  OF_EXIST = 0x4000,
};

// Origins of _llseek.
enum : int32_t { FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2 };

// A handle, or HFILE_ERROR. OF_CREATE creates the file or empties it;
// OF_DELETE deletes it and OF_EXIST tests it, each answering 1 on success.
WIN_API HFILE OpenFile(const char* path, uint32_t style);
// Opens an existing file in mode OF_READ, OF_WRITE or OF_READWRITE.
WIN_API HFILE _lopen(const char* path, int32_t mode);
// Creates a file, or empties an existing one, for reading and writing.
WIN_API HFILE _lcreat(const char* path, int32_t attributes);
// Bytes moved, or HFILE_ERROR as an unsigned value.
WIN_API uint32_t _lread(HFILE file, void* buffer, uint32_t count);
WIN_API uint32_t _lwrite(HFILE file, const void* buffer, uint32_t count);
// The new position, or HFILE_ERROR (also for a position past 2 GiB).
WIN_API int32_t _llseek(HFILE file, int32_t offset, int32_t origin);
// 0, or HFILE_ERROR.
WIN_API HFILE _lclose(HFILE file);
// Whether the open file is the one the path names now (not another file
// that took the name after it was deleted).
WIN_API bool IsFileAt(HFILE file, const char* path);

}  // namespace win
