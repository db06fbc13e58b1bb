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
  Bytes stream;                       // every byte the path took, in order
  std::vector<uint32_t> writes;       // the size of each downstream write
  std::vector<DeviceContext*> contexts;  // the context of each Write call
  int32_t opens = 0;
  int32_t closes = 0;
  std::vector<int32_t> grv;           // statuses passed to ProcessGRV
};

// A data path that records what it is given. By default it takes whole
// writes; `max_take` limits each Write, `answer` scripts a status per call
// (return nullopt-like 0 to take the bytes), `buffer` gathers output in a
// buffer of that size before writing it downstream, as the spooler path does.
class RecordingPath : public DataCommPath {
 public:
  explicit RecordingPath(std::shared_ptr<PathLog> log) : log_(std::move(log)) {}
  ~RecordingPath() override = default;

  int32_t Open() override {
    ++log_->opens;
    open_ = true;
    return 0;
  }
  int32_t Close() override {
    ++log_->closes;
    Drain();
    open_ = false;
    return close_status;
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
    if (buffer == 0) {
      Downstream(data, take);
    } else {
      // Gather; flush when the next piece does not fit; a piece larger than
      // the whole buffer goes downstream directly.
      if (take > buffer - pending_.size()) Drain();
      if (take > buffer) Downstream(data, take);
      else pending_.insert(pending_.end(), data, data + take);
    }
    *written = take;
    return 0;
  }
  bool IsPathOpen() const override { return open_; }
  void ProcessGRV(int32_t status) override { log_->grv.push_back(status); }

  uint32_t max_take = UINT32_MAX;
  uint32_t buffer = 0;
  int32_t close_status = 0;
  std::function<int32_t(int call)> answer;
  std::function<void()> on_write;

 private:
  void Downstream(const uint8_t* data, uint32_t count) {
    log_->stream.insert(log_->stream.end(), data, data + count);
    log_->writes.push_back(count);
  }
  void Drain() {
    if (pending_.empty()) return;
    Downstream(pending_.data(), static_cast<uint32_t>(pending_.size()));
    pending_.clear();
  }

  std::shared_ptr<PathLog> log_;
  bool open_ = false;
  int calls_ = 0;
  Bytes pending_;
};

}  // namespace engine_test
