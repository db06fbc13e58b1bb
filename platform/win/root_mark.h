#pragma once
#include <string>
#include <string_view>

#include "platform/win/export.h"

namespace win {

// The life mark of the runtime root: a random text that the first process
// to ask writes into it (run/root-mark). A process that must end with its
// root keeps the mark it began with and compares it: a root deleted and
// made again, which may even get the same inode back, holds another mark
// or none. Empty when the root is missing or refused.
WIN_API std::string RuntimeRootMark();
// Whether the root holds that mark now; never makes a root again. The
// mark is touched when old (its askers live as long as their root).
WIN_API bool RuntimeRootHolds(std::string_view mark);

}  // namespace win
