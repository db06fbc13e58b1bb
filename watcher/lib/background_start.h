#pragma once
// The status monitor is a window program: its start returns once the
// monitor is up, and the monitor goes on in the background. A start forks
// at once, and the child leaves the terminal's session before anything
// else (the terminal's signals, hang-up and job control, `stty tostop`
// included, no longer reach it); it goes on as the start (it becomes the
// model's monitor, or hands its request to the one running and ends), and
// the starter waits for it: it ends with 0 once the child says that it is
// up, else as the child ended. What the child says goes to the starter's
// terminal, pipe or file, said before it tells the starter; once up, the
// monitor holds none of the starter's standard streams but a terminal (a
// `$(...)` around the start returns).
#include <optional>

namespace watcher {

// How long the starter waits for its child to be up or to end, counted
// again from each word of the child that it waits for something bounded
// (TellStarterWaiting).
inline constexpr unsigned kUpWaitSeconds = 90;

// In the starter: waits for the child and answers the starter's exit code.
// In the child: nothing (it goes on), with *link its end of the link to
// the starter. Nothing either when the fork failed (*link is -1): the
// start then goes on in the foreground.
std::optional<int> StartInBackground(int* link);
// In the child, before a wait of its own bound that the start's return
// waits for (a task's report): the starter waits that much longer.
void TellStarterWaiting(int link);
// The starter's standard output and error, kept by the monitor for itself
// alone (close-on-exec) while its start still has something to say once it
// is up: what became of the task the start asked for.
struct StarterStreams {
  int out = -1, err = -1;
};
// In the child, once the monitor is up while its start still has something
// to say: detaches the monitor from the starter's streams as TellStarterUp
// does, keeping them in *kept, and tells the starter to wait on. Does
// nothing for a link of -1.
void DetachKeepingStarter(int link, StarterStreams* kept);
// In the child, once the monitor is up (or the start has said all):
// detaches it, closes what `kept` holds, and lets the starter end (the link
// is closed and set to -1). Only closes `kept` for a link of -1.
void TellStarterUp(int* link, StarterStreams* kept = nullptr);

}  // namespace watcher
