#pragma once
// Which process holds which port handle on which device: a record per
// handle under the run folder, so that another process of this user can
// duplicate it while the holder runs. The holder keeps its record open
// with a lock on it (owned_file.h) until it closes the handle: the records
// of a process killed holding handles are removed by the next process that
// records one.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace par {

// The start time of a running process of this user, which tells it apart
// from a later process with the same id; nothing when no such process runs
// (or it has ended and waits to be reaped), *other_user set when it runs as
// someone else.
std::optional<uint64_t> ProcessStart(pid_t pid, bool* other_user = nullptr);

void RecordHandle(uint32_t handle, const std::string& device_key);
// Removes the records whose makers died (ReclaimHandleRecords).
void ReclaimRecords();
void ForgetHandle(uint32_t handle);
// The device of a handle that the running process (started at `start`)
// holds; nothing when it holds no such handle.
std::optional<std::string> HeldDevice(pid_t pid, uint64_t start, uint32_t handle);

}  // namespace par
