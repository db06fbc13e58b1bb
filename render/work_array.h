#pragma once
// A growable array in general pipeline memory, at most 0xFE00 bytes.
#include <cstdint>

class CSMemBlock;
struct DeviceContext;

class WorkArray {
 public:
  static constexpr uint32_t kMaxBytes = 0xFE00;

  WorkArray() = default;
  ~WorkArray() { Free(); }
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;

  void Init(DeviceContext* context, uint16_t element_size, uint16_t granule);
  // Room for n elements: the capacity becomes the next multiple of the
  // granule above n, at most kMaxBytes. 1; 0 when n elements would not fit
  // kMaxBytes or the memory cannot be had (-1612 in the context). n = 0
  // frees the memory.
  int Resize(uint32_t n);
  void Free();

  uint8_t* data() const { return data_; }
  uint16_t count = 0;     // elements in use
  uint16_t position = 0;  // the write position, in elements

 private:
  DeviceContext* context_ = nullptr;
  uint16_t elementSize_ = 1;
  uint16_t granule_ = 1;
  uint16_t capacity_ = 0;
  CSMemBlock* block_ = nullptr;
  uint8_t* data_ = nullptr;
};
