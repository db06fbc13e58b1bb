#pragma once
// A start of the status monitor that came before this process's own but
// may not have reached the instance table yet. A shell runs the lines of a
// pasted block one after another and does not wait for a program it starts
// in the background: the monitor started on one line may reach the table
// after the start on the next line, which must then not take its place.
#include <cstdint>

#include "platform/win/process_start.h"

// Farther back than this, a start of the same parent counts as done; a
// start waits for such a sibling at most this long too.
inline constexpr uint64_t kEarlierStartWindowMs = 10000;

// Whether a process of this one's parent that started before it (within
// the window) still runs the parent's own program (forked, its program
// not begun), or runs this program on the same runtime root for `model`.
bool EarlierStartComing(const win::ProcessStart& me, uint16_t model);
