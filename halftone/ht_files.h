#pragma once
// The small file routines the library exports and its diagnostics write
// with. Paths are drive-letter paths of the system ("c:\dir\name").
#include <cstdint>

extern "C" {

// A handle, or 0. Without `create` an existing file is opened in `mode`
// (0 read, 1 write, 2 read and write); when that fails, or with `create`,
// the file is made anew. Any mode but 0 starts at the end of the file.
int32_t CVFOpen(const char* path, int32_t mode, int32_t create);
int32_t CVFClose(int32_t file);
// Bytes moved, or 0 on failure; only the low 16 bits of the count are
// taken.
uint32_t CVFRead(int32_t file, void* buffer, uint32_t count);
uint32_t CVFWrite(int32_t file, const void* buffer, uint32_t count);
// Origin 0 start, 1 current position, 2 end. 0, or -1415.
int32_t CVFSeek(int32_t file, int32_t origin, int32_t offset);
// Copies the library's version text and its terminating 0 into a 12-byte
// buffer; the second argument is not read. Answers 0.
int32_t CVRigbaseVersion(char* buffer, uint32_t unused);

}  // extern "C"

namespace dotscrn {

inline constexpr char kRigbaseVersion[] = "A.03.20.000";

}  // namespace dotscrn
