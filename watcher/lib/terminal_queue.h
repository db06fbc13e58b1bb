#pragma once
// What the monitor says on its own output (the terminal a person started it
// from), written by a thread of its own. A terminal paused with Ctrl-S, or
// one nobody reads, takes nothing and a write to it waits until it is let
// go: the message thread, which runs the ticks, the dialogs and the door,
// only hands its text over and goes on. The descriptor stays blocking, as
// the shell and every other program on the terminal share it.
//
// The text is written in the order given. While the terminal takes
// nothing at most kTerminalQueueLines pieces wait; later ones are dropped,
// and the next piece that finds room is preceded by a single note of how
// many were. At the program's end what waits is written within a second, or
// let go.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kTerminalQueueLines = 256;

// Queues the text for the descriptor; returns at once.
void QueueTerminalText(int fd, std::string text);

// Waits until everything queued is written, `bound_ms` at most; true when
// it is.
bool DrainTerminalText(uint32_t bound_ms);
