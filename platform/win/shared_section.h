#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// A named mapping reserved at its full size, whose pages are committed and
// decommitted in ranges. The commit state lives in the section, so every
// holder's view sees the same pages committed. Reading a page that is not
// committed would fault on the platform: callers ask IsCommitted first and
// treat a false answer as that fault. A decommitted page reads as zeros.
// The section lives while any process holds it; the next creator starts
// it afresh with nothing committed.
class WIN_API SharedSection {
 public:
  static constexpr size_t kPageSize = 4096;
  static constexpr size_t kMaxSize = size_t(1) << 30;

  // Creates a section of `size` bytes (raised to whole pages), or opens the
  // one some process holds, at the size it was made with. *created (may be
  // null) tells which; exactly one of openers that come at once creates.
  static std::unique_ptr<SharedSection> Open(std::u16string_view name, size_t size, bool* created = nullptr);
  // The section only when some process of the root holds it: null, with
  // NotFound in *why, when nobody does.
  static std::unique_ptr<SharedSection> OpenExisting(std::u16string_view name, Status* why = nullptr);
  ~SharedSection();
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // Commits (decommits) every page that [offset, offset + length) touches.
  // Invalid for an empty range or one that goes past the size; nothing
  // changes then.
  Status Commit(size_t offset, size_t length);
  Status Decommit(size_t offset, size_t length);
  bool IsCommitted(size_t offset) const;
  // Every page of the range is committed (false for a range past the size).
  bool IsCommitted(size_t offset, size_t length) const;

 private:
  SharedSection() = default;
  bool Map();
  bool InRange(size_t offset, size_t length) const;

  int fd_ = -1;
  size_t header_bytes_ = 0;
  uint8_t* header_ = nullptr;  // size, then one commit byte per page
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace win
