#pragma once
// Global atoms: short 8-bit names turned into 16-bit numbers that every
// process of the runtime root sees. A name of the form "#n" (n below
// 0xC000) is an integer atom and needs no table; other names get numbers
// from 0xC000 up, compared without case, counted by references: each add
// takes one, each delete gives one back, and the last delete frees the
// number. The table lives in a file of the root, so an atom outlasts the
// process that added it, as the platform's does.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/export.h"

namespace win {

using ATOM = uint16_t;
inline constexpr size_t kMaxAtomName = 255;
inline constexpr ATOM kFirstStringAtom = 0xC000;

// The atom of the name, added or with one more reference; 0 for an empty
// name, one longer than 255 characters, "#0", or when the table is full or
// cannot be written.
WIN_API ATOM GlobalAddAtomA(std::string_view name);
// The atom of the name without changing it; 0 when there is none.
WIN_API ATOM GlobalFindAtomA(std::string_view name);
// Gives one reference back: 0 on success, the atom itself when it is not
// in the table.
WIN_API ATOM GlobalDeleteAtom(ATOM atom);
// Copies the name (cut to size - 1 characters, then NUL); the number of
// characters copied, 0 for an unknown atom or no room.
WIN_API uint32_t GlobalGetAtomNameA(ATOM atom, char* buffer, int size);

}  // namespace win
