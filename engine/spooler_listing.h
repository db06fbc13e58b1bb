#pragma once
#include <cstdint>
#include <new>
#include <vector>

#include "platform/spooler/spooler_types.h"

// The result of a spooler enumeration: its records and their texts, kept in
// a buffer aligned for the records. Empty when the spooler cannot list them
// or no memory is left. `call(buffer, size, &needed, &returned)` is the
// enumeration with its other arguments bound.
template <class R>
class SpoolerListing {
 public:
  template <class Call>
  explicit SpoolerListing(Call call) noexcept {
    try {
      uint32_t needed = 0, returned = 0;
      call(nullptr, 0, &needed, &returned);
      // The list may grow between the two calls; ask again with the new size.
      for (int attempt = 0; attempt < 3; ++attempt) {
        buffer_.assign(needed / sizeof(uint64_t) + 1, 0);
        const auto size = static_cast<uint32_t>(buffer_.size() * sizeof(uint64_t));
        if (call(reinterpret_cast<uint8_t*>(buffer_.data()), size, &needed, &returned)) {
          count_ = returned;
          return;
        }
        if (needed <= size) break;
      }
    } catch (const std::bad_alloc&) {
    }
    buffer_.clear();
    count_ = 0;
  }
  const R* begin() const { return count_ ? reinterpret_cast<const R*>(buffer_.data()) : nullptr; }
  const R* end() const { return begin() + count_; }

 private:
  std::vector<uint64_t> buffer_;
  uint32_t count_ = 0;
};
