#include "watcher/lib/terminal_queue.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr uint32_t kExitDrainMs = 1000;

struct Piece {
  int fd;
  std::string text;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> pieces;
  size_t dropped = 0;
  bool writing = false;  // a piece taken from the queue is being written
  pid_t writer = 0;      // the process whose thread writes (a monitor is its start's child)
  bool exitHook = false;
};

// Never destroyed: the writing thread may still wait on it as the program
// ends.
Queue& TheQueue() {
  static auto* queue = new Queue;
  return *queue;
}

// A piece goes out whole where it can, so that what the monitor's control
// task says on the same terminal never cuts into it.
void WriteAll(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nobody is told
    at += static_cast<size_t>(n);
  }
}

void WritePieces(Queue* q) {
  std::unique_lock<std::mutex> hold(q->mutex);
  for (;;) {
    q->changed.wait(hold, [q] { return !q->pieces.empty(); });
    Piece piece = std::move(q->pieces.front());
    q->pieces.pop_front();
    q->writing = true;
    hold.unlock();
    WriteAll(piece.fd, piece.text);
    hold.lock();
    q->writing = false;
    q->changed.notify_all();
  }
}

void DrainAtExit() { DrainTerminalText(kExitDrainMs); }

}  // namespace

void QueueTerminalText(int fd, std::string text) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.mutex);
  if (q.pieces.size() >= kTerminalQueueLines) {
    ++q.dropped;
    return;
  }
  if (q.dropped) {
    q.pieces.push_back({fd, "watcher: " + std::to_string(q.dropped) +
                                (q.dropped == 1 ? " line" : " lines") +
                                " not shown here: the terminal took nothing for a while\n"});
    q.dropped = 0;
  }
  q.pieces.push_back({fd, std::move(text)});
  if (q.writer != ::getpid()) {
    try {
      std::thread(WritePieces, &q).detach();
      q.writer = ::getpid();
      if (!std::exchange(q.exitHook, true)) std::atexit(DrainAtExit);
    } catch (const std::system_error&) {
      // No thread now: the text waits for the next piece's try.
    }
  }
  q.changed.notify_all();
}

bool DrainTerminalText(uint32_t bound_ms) {
  Queue& q = TheQueue();
  std::unique_lock<std::mutex> hold(q.mutex);
  if (q.writer != ::getpid()) return q.pieces.empty();
  return q.changed.wait_for(hold, std::chrono::milliseconds(bound_ms),
                            [&q] { return q.pieces.empty() && !q.writing; });
}
