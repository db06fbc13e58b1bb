#pragma once
// Memory for the rows of one printed page. A page holds tens of thousands
// of rows; taken one by one from the heap, each is an allocation of its
// own and every 4 KB page of memory they reach first costs a fault. Here
// they are cut from large blocks backed by huge pages where the system has
// them; when the last row of the page goes, its blocks serve the process's
// next pages.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/printer/export.h"
#include "platform/win/big_buffer.h"

namespace printer {

// Like the rows it holds, for one thread at a time.
class PRINTER_API RowMemory {
 public:
  static constexpr size_t kAlign = 8;

  RowMemory() = default;
  // Its blocks are kept for the process's next pages, up to a limit.
  ~RowMemory();
  RowMemory(const RowMemory&) = delete;
  RowMemory& operator=(const RowMemory&) = delete;

  // n bytes aligned to kAlign; throws std::bad_alloc when they cannot be
  // had.
  void* Allocate(size_t n);
  // What Allocate gave, given back: the last piece cut, and pieces of a
  // row list's size, are cut again.
  void Free(void* p, size_t n);

  // Bytes of the blocks taken.
  size_t reserved() const { return reserved_; }

 private:
  std::vector<win::BigBuffer> blocks_;
  size_t used_ = 0;  // of the last block
  size_t reserved_ = 0;
  // Large pieces given back, by size; room for them is taken beforehand,
  // so that giving back never allocates.
  std::vector<std::pair<size_t, void*>> spare_;
};

// Allocates from a page's row memory, which it keeps as long as it lives,
// or from the heap when it has none.
template <class T>
class RowAllocator {
 public:
  static_assert(alignof(T) <= RowMemory::kAlign);
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  RowAllocator() noexcept = default;
  explicit RowAllocator(std::shared_ptr<RowMemory> memory) noexcept : memory_(std::move(memory)) {}
  template <class U>
  RowAllocator(const RowAllocator<U>& other) noexcept : memory_(other.memory()) {}

  T* allocate(size_t n) {
    if (!memory_) return std::allocator<T>().allocate(n);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(memory_->Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (!memory_) return std::allocator<T>().deallocate(p, n);
    memory_->Free(p, n * sizeof(T));
  }
  // A copy of a row is a row of its own on the heap: it may outlive the
  // page, or be used on another thread.
  RowAllocator select_on_container_copy_construction() const { return RowAllocator(); }

  const std::shared_ptr<RowMemory>& memory() const { return memory_; }
  template <class U>
  bool operator==(const RowAllocator<U>& other) const noexcept {
    return memory_ == other.memory();
  }

 private:
  std::shared_ptr<RowMemory> memory_;
};

}  // namespace printer
