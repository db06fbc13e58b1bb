#pragma once
// Unix-domain stream sockets between the processes of one user under the
// runtime root: the UI stand-in's cross-process messages and DDE use them.
#include <filesystem>

#include "platform/win/export.h"

namespace win {

// Binds a listening socket at path (a stale one there is replaced), readable
// by this user only. -1 on failure, nothing left at path then.
WIN_API int ListenLocal(const std::filesystem::path& path);
// -1 when nobody listens at path.
WIN_API int ConnectLocal(const std::filesystem::path& path);
// The connected peer runs as this process's user.
WIN_API bool PeerIsSameUser(int fd);

}  // namespace win
