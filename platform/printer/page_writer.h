#pragma once
// Page pictures written on a thread of their own, one after another in the
// order they were handed over, so that whoever prints the pages goes on
// taking bytes and answering queries while a picture is drawn. The writer
// touches nothing but the pages it was given: what it wrote comes back to
// the caller's thread through Done and WaitAll, pages included.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer/export.h"
#include "platform/printer/page_builder.h"

namespace printer {

class PRINTER_API PageWriter {
 public:
  // Writes one picture; false with the reason when it cannot.
  using WriteFn = std::function<bool(const PrintedPage&, const std::filesystem::path&, std::string* why)>;
  struct Written {
    size_t index = 0;  // as handed over
    std::filesystem::path path;
    bool ok = false;
    std::string why;   // when not ok
    PrintedPage page;  // back to its owner
  };

  explicit PageWriter(WriteFn write);
  // Writes every page handed over, then ends the thread.
  ~PageWriter();
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  void Write(size_t index, PrintedPage page, std::filesystem::path path);
  // The pictures written since the last call, in order; does not wait.
  std::vector<Written> Done();
  // Waits until every page handed over is written; those not yet returned,
  // in order.
  std::vector<Written> WaitAll();

 private:
  struct Task {
    size_t index;
    PrintedPage page;
    std::filesystem::path path;
  };
  void Run();

  WriteFn write_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Task> queue_;
  std::vector<Written> done_;
  bool busy_ = false;  // a page is being written
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace printer
