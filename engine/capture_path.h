#pragma once
#include <cstdint>
#include <vector>

#include "engine/datacomm_path.h"

// A data path that keeps every byte the I/O manager writes, whole, with
// nothing coming back: for tools and fuzz targets that want the printer
// stream a job makes rather than a printer.
class CapturePath : public DataCommPath {
 public:
  explicit CapturePath(std::vector<uint8_t>* bytes) : DataCommPath(nullptr), bytes_(bytes) {}
  int32_t Open() override {
    SetPathOpen(true);
    return 0;
  }
  int32_t Close() override {
    SetPathOpen(false);
    return 0;
  }
  int32_t ReadData(void*, uint32_t, uint32_t* count) override {
    *count = 0;
    return 0;
  }
  int32_t Write(DeviceContext*, const uint8_t* data, uint32_t count, uint32_t* written) override {
    bytes_->insert(bytes_->end(), data, data + count);
    *written = count;
    return 0;
  }
  int32_t Flush(DeviceContext*) override { return 0; }

 private:
  std::vector<uint8_t>* bytes_;
};
