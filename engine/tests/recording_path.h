#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/datacomm_path.h"
#include "engine/tests/test_bytes.h"

namespace engine_test {

// What reached the far side of a fake data path, kept after the I/O manager
// has deleted the path.
struct PathLog {
  Bytes stream;                          // every byte the path took, in order
  std::vector<uint32_t> writes;          // the size of each Write that took bytes
  std::vector<DeviceContext*> contexts;  // the context of each Write call
  int32_t opens = 0;
  int32_t closes = 0;
  std::vector<EVENT_TYPE> events;  // events the path raised
};

// A data path that records what it is given, for the I/O manager's own
// behaviour; the spooler-bound stream path has tests of its own. By default
// it takes whole writes; `max_take` limits each Write, `answer` scripts a
// status per call (0 takes the bytes), `on_write` runs inside each Write.
class RecordingPath : public DataCommPath {
 public:
  explicit RecordingPath(std::shared_ptr<PathLog> log) : DataCommPath(nullptr), log_(std::move(log)) {}
  ~RecordingPath() override = default;

  int32_t Open() override {
    ++log_->opens;
    SetPathOpen(true);
    return 0;
  }
  int32_t Close() override {
    ++log_->closes;
    SetPathOpen(false);
    return close_status;
  }
  int32_t ReadData(void*, uint32_t, uint32_t* count) override {
    *count = 0;
    return 0;
  }
  int32_t Write(DeviceContext* context, const uint8_t* data, uint32_t count, uint32_t* written) override {
    log_->contexts.push_back(context);
    *written = 0;
    ++calls_;
    if (on_write) on_write();
    if (answer) {
      const int32_t status = answer(calls_);
      if (status != 0) return status;
    }
    const uint32_t take = count < max_take ? count : max_take;
    log_->stream.insert(log_->stream.end(), data, data + take);
    log_->writes.push_back(take);
    *written = take;
    return 0;
  }
  int32_t Flush(DeviceContext*) override { return 0; }
  int32_t ProcessEvent(EVENT_TYPE type) override {
    log_->events.push_back(type);
    return 0;
  }

  uint32_t max_take = UINT32_MAX;
  int32_t close_status = 0;
  std::function<int32_t(int call)> answer;
  std::function<void()> on_write;

 private:
  std::shared_ptr<PathLog> log_;
  int calls_ = 0;
};

}  // namespace engine_test
