#pragma once
// A picture writer that holds each picture until the test lets it go, so a
// test can use the printer while a picture is being written. It notes the
// pictures in the order they came and the thread that wrote them.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer/page_png.h"
#include "platform/printer/page_writer.h"

namespace stream_bytes {

class HeldPictures {
 public:
  // The pictures whose file name is `fail` are not written ("disk full").
  printer::PageWriter::WriteFn Writer(std::string fail = {}) {
    return [this, fail](const printer::PrintedPage& page, const std::filesystem::path& path, std::string* why) {
      std::unique_lock<std::mutex> g(lock_);
      started_.push_back(path.filename().string());
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
      // Bounded so that a printer that writes on its serving thread fails
      // the test rather than hanging it.
      changed_.wait_for(g, std::chrono::seconds(5), [&] { return released_; });
      g.unlock();
      if (path.filename() == fail) return *why = "disk full", false;
      return printer::WritePagePng(page, path, {}, why);
    };
  }
  // True once `count` pictures were started (within 5 s).
  bool WaitStarted(size_t count) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::seconds(5), [&] { return started_.size() >= count; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(lock_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> started() {
    std::lock_guard<std::mutex> g(lock_);
    return started_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> g(lock_);
    return threads_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool released_ = false;
  std::vector<std::string> started_;
  std::vector<std::thread::id> threads_;
};

}  // namespace stream_bytes
