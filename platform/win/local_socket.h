#pragma once
// Unix-domain stream sockets between the processes of one user under the
// runtime root: the UI stand-in's cross-process messages, DDE and the
// spooler's pipe ports use them. Nothing here waits on a peer without a
// bound: a peer that is stopped, or whose backlog is full, ends the call.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win/clock.h"
#include "platform/win/export.h"

namespace win {

// How long a peer may keep a frame waiting that it is sending or taking.
inline constexpr uint32_t kSocketStallMs = 1000;

// Binds a listening socket at path (a stale one there is replaced), readable
// by this user only. Paths of any length work. -1 on failure (errno says
// why), with what was at path left as it was: it may be another listener's.
WIN_API int ListenLocal(const std::filesystem::path& path);
// -1 when nobody listens at path, or when the listener takes no new
// connection (its backlog is full) within timeout_ms.
WIN_API int ConnectLocal(const std::filesystem::path& path, uint32_t timeout_ms = kSocketStallMs);
// Whether a listener is at path, asked without waiting: one whose backlog
// is full (a stopped process) is there.
WIN_API bool ListenerAt(const std::filesystem::path& path);
// Sends all n bytes; false when the peer is gone or takes nothing for
// stall_ms.
WIN_API bool SendAll(int fd, const uint8_t* p, size_t n, uint32_t stall_ms = kSocketStallMs);
// Reads exactly n bytes by the deadline; false for a closed, stalled or
// failed stream.
WIN_API bool ReadAll(int fd, uint8_t* p, size_t n, const Deadline& deadline);
// True once bytes (or the end of the stream) can be read, within timeout.
WIN_API bool Readable(int fd, int timeout_ms);
// The connected peer runs as this process's user.
WIN_API bool PeerIsSameUser(int fd);

}  // namespace win
