#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/big_buffer.h"
#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// Resource types as the system numbers them.
enum : uint32_t {
  kRtCursor = 1,  // the hot spot (x, y: 16 bits each), then an icon's bitmap
  kRtBitmap = 2,  // a packed device-independent bitmap (header, palette, bits)
  kRtIcon = 3,    // the same, 32 bits per pixel with alpha
  kRtMenu = 4,
  kRtDialog = 5,  // dialog_template.h
  kRtString = 6,
  kRtRcData = 10,
};

// A resource module file: (type, id) -> bytes. Layout, little-endian:
//   "BRES", version 1, entry count,
//   count x { type, id, offset from file start, size } (all uint32),
//   then the data.
struct ResourceFileHeader {
  static constexpr char kMagic[4] = {'B', 'R', 'E', 'S'};
  static constexpr uint32_t kVersion = 1;
  static constexpr size_t kSize = 12;
  static constexpr size_t kEntrySize = 16;
};

struct ResourceEntry {
  uint32_t type = 0, id = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

class WIN_API ResourceTable {
 public:
  // BadFormat for a file whose table or data reach past its end. The table
  // keeps its own copy of the bytes.
  static Status Parse(std::span<const uint8_t> file, std::unique_ptr<ResourceTable>* out);
  // The file read once into the table's own bytes; NotFound when it cannot
  // be read.
  static Status Load(const fs::path& p, std::unique_ptr<ResourceTable>* out);

  std::optional<std::span<const uint8_t>> Find(uint32_t type, uint32_t id) const;
  // Stable for the table's life; null when absent.
  const ResourceEntry* FindEntry(uint32_t type, uint32_t id) const;
  std::vector<uint32_t> Ids(uint32_t type) const;

 private:
  // Indexes the first n of bytes_; BadFormat as Parse.
  Status Index(size_t n);

  BigBuffer bytes_;
  std::vector<ResourceEntry> index_;  // by type, then id; one entry each
};

class WIN_API ResourceWriter {
 public:
  // A later entry with the same type and id replaces the earlier one.
  void Add(uint32_t type, uint32_t id, std::vector<uint8_t> bytes);
  std::vector<uint8_t> Build() const;

 private:
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> entries_;
};

}  // namespace win
