#include "platform/win/resource_file.h"

#include <cstring>

#include "platform/win/file_util.h"

namespace win {

namespace {

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

Status ResourceTable::Parse(std::vector<uint8_t> file, std::unique_ptr<ResourceTable>* out) {
  const size_t n = file.size();
  if (n < ResourceFileHeader::kSize || std::memcmp(file.data(), ResourceFileHeader::kMagic, 4) != 0 ||
      Get32(file.data() + 4) != ResourceFileHeader::kVersion)
    return Status::BadFormat;
  const uint64_t count = Get32(file.data() + 8);
  if (ResourceFileHeader::kSize + count * ResourceFileHeader::kEntrySize > n) return Status::BadFormat;
  auto t = std::unique_ptr<ResourceTable>(new ResourceTable());
  t->file_ = std::move(file);
  const uint8_t* base = t->file_.data();
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = base + ResourceFileHeader::kSize + i * ResourceFileHeader::kEntrySize;
    uint32_t off = Get32(e + 8), size = Get32(e + 12);
    if (uint64_t(off) + size > n) return Status::BadFormat;
    t->index_[{Get32(e), Get32(e + 4)}] = ResourceEntry{Get32(e), Get32(e + 4), base + off, size};
  }
  *out = std::move(t);
  return Status::Ok;
}

Status ResourceTable::Load(const fs::path& p, std::unique_ptr<ResourceTable>* out) {
  auto data = ReadFile(p);
  if (!data) return Status::NotFound;
  return Parse(std::vector<uint8_t>(data->begin(), data->end()), out);
}

std::optional<std::span<const uint8_t>> ResourceTable::Find(uint32_t type, uint32_t id) const {
  const ResourceEntry* e = FindEntry(type, id);
  if (!e) return std::nullopt;
  return std::span<const uint8_t>(e->data, e->size);
}

const ResourceEntry* ResourceTable::FindEntry(uint32_t type, uint32_t id) const {
  auto it = index_.find({type, id});
  return it == index_.end() ? nullptr : &it->second;
}

std::vector<uint32_t> ResourceTable::Ids(uint32_t type) const {
  std::vector<uint32_t> ids;
  for (auto it = index_.lower_bound({type, 0}); it != index_.end() && it->first.first == type; ++it)
    ids.push_back(it->first.second);
  return ids;
}

void ResourceWriter::Add(uint32_t type, uint32_t id, std::vector<uint8_t> bytes) {
  entries_[{type, id}] = std::move(bytes);
}

std::vector<uint8_t> ResourceWriter::Build() const {
  std::vector<uint8_t> out(ResourceFileHeader::kMagic, ResourceFileHeader::kMagic + 4);
  Put32(out, ResourceFileHeader::kVersion);
  Put32(out, static_cast<uint32_t>(entries_.size()));
  uint32_t off = static_cast<uint32_t>(ResourceFileHeader::kSize + entries_.size() * ResourceFileHeader::kEntrySize);
  for (const auto& [key, bytes] : entries_) {
    Put32(out, key.first);
    Put32(out, key.second);
    Put32(out, off);
    Put32(out, static_cast<uint32_t>(bytes.size()));
    off += static_cast<uint32_t>(bytes.size());
  }
  for (const auto& [key, bytes] : entries_) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace win
