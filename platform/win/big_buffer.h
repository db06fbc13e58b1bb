#pragma once
// Bytes for buffers of a page's size, left uninitialised. Large ones are
// asked to be backed by huge pages: a page of many megabytes first touched
// in 4 KB pages costs thousands of faults, each dearer than filling it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/win/export.h"

namespace win {

// Asks for huge pages over the whole 2 MB pages that lie in [p, p + n), for
// memory of a page's size that another allocator handed out.
WIN_API void AdviseHugePages(void* p, size_t n);

class WIN_API BigBuffer {
 public:
  BigBuffer() = default;
  explicit BigBuffer(size_t bytes) { Reset(bytes); }

  // `bytes` uninitialised bytes in place of the held ones; throws
  // std::bad_alloc when they cannot be had.
  void Reset(size_t bytes);

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  const uint8_t& operator[](size_t i) const { return bytes_[i]; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
  size_t size_ = 0;
};

}  // namespace win
