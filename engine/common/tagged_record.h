#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/common/narrow_string.h"

// A named field of a TaggedRecord: its offset in the record's buffer and its
// size in bytes.
struct TaggedField {
  NarrowString name;
  uint32_t offset = 0;
  uint32_t size = 0;

  TaggedField() = default;
  TaggedField(const char* field_name, uint32_t field_offset, uint32_t field_size)
      : name(field_name), offset(field_offset), size(field_size) {}
  // Fields are told apart by their names alone.
  bool operator==(const TaggedField& other) const { return name == other.name; }
};

// A record of named fields laid out one after the other in one buffer: the
// first at offset 0, each next one behind the one before, the buffer as
// large as their sizes together. The status datagrams between status
// monitors are built and read this way.
class TaggedRecord {
 public:
  // The fields of the template in order, with their sizes (their offsets
  // are set here); a zeroed buffer of their total size.
  explicit TaggedRecord(std::span<const TaggedField> fields);
  virtual ~TaggedRecord();

  // Appends a field holding size bytes of data (zeros for null data) and
  // answers the address of its bytes; null, and nothing changes, when a
  // field of that name exists.
  uint8_t* AddField(const char* name, const void* data, uint32_t size);
  // The field's bytes (case-sensitive name), or null.
  uint8_t* FieldAddress(const char* name);
  const TaggedField* Field(const char* name) const;
  // The buffer from an offset on; null past its end.
  uint8_t* BufferAt(uint32_t offset);
  uint32_t TotalSize() const { return static_cast<uint32_t>(buffer_.size()); }
  size_t FieldCount() const { return fields_.size(); }
  // Takes the record's bytes from what was received: false, and nothing is
  // copied, when fewer than TotalSize() bytes are there.
  bool FillFrom(const uint8_t* bytes, size_t available);

 private:
  std::vector<TaggedField> fields_;
  std::vector<uint8_t> buffer_;
};

// The header of every status datagram: "COOK" 4, "VERS" 4, "FRME" 4, "MAGI"
// 2, "PRNT" 64, "PORT" 64 and "SIZE" 4 bytes, 146 in all.
std::span<const TaggedField> StatusRecordTemplate();
inline constexpr uint32_t kStatusRecordHeaderSize = 146;
