#pragma once
// The status monitor is a window program: its start returns once the
// monitor is up, and the monitor goes on in the background. A start forks
// at once; the child goes on as the start (it becomes the model's monitor,
// or hands its request to the one running and ends), and the starter waits
// for it: it ends with 0 once the child says that it is up, else as the
// child ended. What either says goes to the starter's terminal; once up,
// the monitor holds none of the starter's standard streams but a terminal
// (a `$(...)` around the start returns) and leaves its session (the terminal's signals
// and hang-up no longer reach it).
#include <optional>

namespace watcher {

// How long the starter waits for its child to be up or to end.
inline constexpr unsigned kUpWaitSeconds = 90;

// In the starter: waits for the child and answers the starter's exit code.
// In the child: nothing (it goes on), with *link its end of the link to
// the starter. Nothing either when the fork failed (*link is -1): the
// start then goes on in the foreground.
std::optional<int> StartInBackground(int* link);
// In the child, once the monitor is up: detaches it and lets the starter
// end (the link is closed and set to -1). Does nothing for a link of -1.
void TellStarterUp(int* link);

}  // namespace watcher
