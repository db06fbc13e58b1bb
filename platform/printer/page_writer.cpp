#include "platform/printer/page_writer.h"

#include <exception>
#include <utility>

namespace printer {

PageWriter::PageWriter(WriteFn write) : write_(std::move(write)), thread_([this] { Run(); }) {}

PageWriter::~PageWriter() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PageWriter::Write(size_t index, PrintedPage page, std::filesystem::path path) {
  {
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back({index, std::move(page), std::move(path)});
  }
  changed_.notify_all();
}

std::vector<PageWriter::Written> PageWriter::Done() {
  std::lock_guard<std::mutex> g(lock_);
  return std::exchange(done_, {});
}

std::vector<PageWriter::Written> PageWriter::WaitAll() {
  std::unique_lock<std::mutex> g(lock_);
  // A local task that always ends: no bound is needed.
  changed_.wait(g, [&] { return queue_.empty() && !busy_; });
  return std::exchange(done_, {});
}

void PageWriter::Run() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    changed_.wait(g, [&] { return stop_ || !queue_.empty(); });
    // What was handed over is written even when the owner is going.
    if (queue_.empty()) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    g.unlock();
    Written w{task.index, std::move(task.path), false, {}, std::move(task.page)};
    try {
      w.ok = write_(w.page, w.path, &w.why);
    } catch (const std::exception& e) {
      // Out of memory for a large page: that picture fails, the rest go on.
      w.why = e.what();
    }
    if (!w.ok && w.why.empty()) w.why = "the picture could not be written";
    g.lock();
    busy_ = false;
    done_.push_back(std::move(w));
    changed_.notify_all();
  }
}

}  // namespace printer
