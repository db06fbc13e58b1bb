#pragma once
// Unix-domain stream sockets between the processes of one user under the
// runtime root: the UI stand-in's cross-process messages and DDE use them.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/win/export.h"

namespace win {

// Binds a listening socket at path (a stale one there is replaced), readable
// by this user only. -1 on failure, nothing left at path then.
WIN_API int ListenLocal(const std::filesystem::path& path);
// -1 when nobody listens at path.
WIN_API int ConnectLocal(const std::filesystem::path& path);
// Sends all n bytes, retrying short sends; false when the peer is gone.
WIN_API bool SendAll(int fd, const uint8_t* p, size_t n);
// The connected peer runs as this process's user.
WIN_API bool PeerIsSameUser(int fd);

}  // namespace win
