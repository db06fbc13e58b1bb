#pragma once
// When a process was started, as a place in the order in which this
// computer starts processes, and what a running process of this user is:
// a program that must not miss a request made before it ran (or must obey
// one) compares its own start with the requester's, which holds also when
// the request ran before its first instruction did.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/export.h"

namespace win {

struct ProcessStart {
  std::string boot;    // the boot's id: ticks of another boot compare with nothing
  uint64_t ticks = 0;  // clock ticks from the boot to the process's start
  uint32_t pid = 0;    // breaks a tie of ticks: ids grow between two starts of one tick
};

// The start of a running process; nothing when none of that id runs (or
// it has ended and waits to be reaped).
WIN_API std::optional<ProcessStart> StartOfProcess(uint32_t pid);
// Whether `a` started before `b`; false for starts of different boots.
WIN_API bool StartedBefore(const ProcessStart& a, const ProcessStart& b);
// How many milliseconds `a` started before `b` (0 when it did not).
WIN_API uint64_t MsBefore(const ProcessStart& a, const ProcessStart& b);
// Whether the process that started at `start` still runs (its id may have
// been taken by a later one).
WIN_API bool StillRuns(const ProcessStart& start);
// "BOOT TICKS PID", and back; nothing when the text is no such line.
WIN_API std::string StartText(const ProcessStart& start);
WIN_API std::optional<ProcessStart> StartFromText(const std::string& text);

// The running processes that `parent` started.
WIN_API std::vector<ProcessStart> ChildrenOf(uint32_t parent);
// The program file a running process runs (device and inode); nothing
// when it cannot be seen, as in the midst of starting a program.
WIN_API std::optional<std::pair<uint64_t, uint64_t>> ProgramOf(uint32_t pid);
// The arguments a running process was started with, its name first.
WIN_API std::vector<std::string> ArgumentsOf(uint32_t pid);

}  // namespace win
