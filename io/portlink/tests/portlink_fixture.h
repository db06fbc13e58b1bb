#pragma once
// Helper processes that hold ports through PORTLINK, and a look at a port's
// shared table from outside.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "io/portlink/port_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/process.h"
#include "platform/win/shared_section.h"

namespace portlink_test {

namespace fs = std::filesystem;

// A helper process holding a port open until Close.
class Opener {
 public:
  Opener(const fs::path& root, const std::string& port, int value, const std::string& tag)
      : out_(root / ("open-" + tag)) {
    EXPECT_EQ(win::Process::Start(testing_support::TestBinDir() / "portlink_helper",
                                  {"portlink_helper", "open", port, std::to_string(value), out_.string()}, &process_),
              win::Status::Ok);
    for (int i = 0; i < 5000 && !fs::exists(out_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::ifstream(out_) >> handle_ >> pid_;
  }
  ~Opener() {
    if (process_) {
      process_->Kill();
      process_->Wait(10000);
    }
  }
  uint32_t handle() const { return handle_; }
  uint32_t pid() const { return pid_; }
  void Close() {
    std::ofstream(out_.string() + ".close") << "close";
    EXPECT_EQ(process_->Wait(10000), 0);
    process_.reset();
  }
  void Kill() {
    process_->Kill();
    process_->Wait(10000);
    process_.reset();
  }

 private:
  fs::path out_;
  std::unique_ptr<win::Process> process_;
  uint32_t handle_ = 0, pid_ = 0;
};

// The entries of a port's table as the chain gives them; empty when nobody
// holds the table.
inline std::vector<portlink::SharedPortEntry> Entries(const std::u16string& port) {
  std::vector<portlink::SharedPortEntry> out;
  auto table = win::SharedSection::OpenExisting(u"MapFile_" + port);
  if (!table) return out;
  const auto chain = portlink::Chain(*table);
  if (!chain) return out;
  for (size_t offset : *chain) out.push_back(portlink::LoadEntry(table->data(), offset));
  return out;
}

}  // namespace portlink_test
