#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// Named shared memory. It lives while any process has it open: the first
// opener after the last one closed gets it zero-filled (and `created` set),
// so memory left by a crashed process never leaks into a new session. Of
// openers that come at once, exactly one is told `created`.
class WIN_API SharedMemory {
 public:
  // `init` runs on a new block before any other process can see it.
  static std::unique_ptr<SharedMemory> Open(std::u16string_view name, size_t size, bool* created = nullptr,
                                            const std::function<void(void*, size_t)>& init = nullptr);
  // Memory that some process holds, at the size it was made with; null,
  // with NotFound in *why, when nobody holds that name.
  static std::unique_ptr<SharedMemory> OpenExisting(std::u16string_view name, Status* why = nullptr);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  SharedMemory() = default;
  bool Map(size_t size);
  int fd_ = -1;
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace win
