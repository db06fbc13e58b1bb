#pragma once
// Who could move, replace or write into a runtime root: its path looked at
// from "/" down, as a login daemon looks at the path of a key file.
#include <filesystem>
#include <string>

#include "platform/win/export.h"

namespace win {

// Why the root at the absolute path `root` cannot be trusted; empty when it
// can. Every entry on the way, links included, must belong to root or to
// this user; a link is followed as the kernel follows it, its target's path
// walked in turn. A folder above the root may be written only by them,
// unless it is sticky (as /tmp is: no other account can move or remove
// what this user made in it). The root itself must be a folder of this
// user that only they (and root) can write. A folder's group counts as
// this user's own when every account in it is this user or root, as the
// private group of each account is, which umask 002 leaves folders
// writable for; a group with another account in it, or with no account,
// is others. A refusal names the folder, its mode and the command that
// mends it. When the walk meets a missing entry, the rest of the root is
// still to be made: *to_make (may be null) gets the path to make, its
// existing part with its links resolved; it is empty when the root exists.
WIN_API std::string RootPathProblem(const std::filesystem::path& root, std::filesystem::path* to_make);

}  // namespace win
