/*
 * Lays named fields back to back in one byte buffer and finds them again by name. fields_ and
 * buffer_ grow together: a new field's offset is the buffer's size before the field is added.
 * Addresses handed out point into that buffer, so they hold only until an AddField makes it
 * reallocate.
 */
#include "engine/common/tagged_record.h"

#include <cstring>

TaggedRecord::TaggedRecord(std::span<const TaggedField> fields) {
  uint32_t total = 0;
  for (const TaggedField& f : fields) {
    // The offsets in the template are ignored; sizes 4, 4 and 2 give offsets 0, 4 and 8.
    fields_.emplace_back(f.name.c_str(), total, f.size);
    total += f.size;
  }
  buffer_.assign(total, 0);
}

TaggedRecord::~TaggedRecord() = default;

const TaggedField* TaggedRecord::Field(const char* name) const {
  const NarrowString wanted(name);
  for (const TaggedField& f : fields_)
    if (f.name == wanted) return &f;
  return nullptr;
}

uint8_t* TaggedRecord::AddField(const char* name, const void* data, uint32_t size) {
  if (Field(name)) return nullptr;
  // Must be taken before the resize, which changes TotalSize.
  const uint32_t offset = TotalSize();
  fields_.emplace_back(name, offset, size);
  buffer_.resize(size_t{offset} + size, 0);
  if (data && size) std::memcpy(buffer_.data() + offset, data, size);
  return buffer_.data() + offset;
}

uint8_t* TaggedRecord::FieldAddress(const char* name) {
  const TaggedField* f = Field(name);
  return f ? buffer_.data() + f->offset : nullptr;
}

uint8_t* TaggedRecord::BufferAt(uint32_t offset) { return offset < buffer_.size() ? buffer_.data() + offset : nullptr; }

bool TaggedRecord::FillFrom(const uint8_t* bytes, size_t available) {
  if (!bytes || available < buffer_.size()) return false;
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!buffer_.empty()) std::memcpy(buffer_.data(), bytes, buffer_.size());
  return true;
}

std::span<const TaggedField> StatusRecordTemplate() {
  static const TaggedField kTemplate[] = {
      {"COOK", 0, 4}, {"VERS", 0, 4}, {"FRME", 0, 4}, {"MAGI", 0, 2}, {"PRNT", 0, 64}, {"PORT", 0, 64}, {"SIZE", 0, 4},
  };
  return kTemplate;
}
