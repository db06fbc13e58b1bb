/*
 * Reads resource module files into a table searched by type and id, and builds such files. Parse
 * and Load both fill bytes_ and then call Index, which checks each entry against the bytes present
 * and leaves index_ sorted with one entry per key. The lookups are binary searches that need that
 * order. Entries point into bytes_, so the bytes must not change after indexing.
 */
#include "platform/win/resource_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/win/file_util.h"

namespace win {

namespace {

// Reads byte by byte, so neither alignment nor the host's byte order matters. The casts come
// before the shifts, so that p[3] << 24 cannot run into the sign of an int.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

std::pair<uint32_t, uint32_t> Key(const ResourceEntry& e) { return {e.type, e.id}; }

bool Before(const ResourceEntry& a, const ResourceEntry& b) { return Key(a) < Key(b); }

// A regular file straight into *bytes, sized once by its length (a module
// of many pages read through a smaller buffer and copied again costs a
// fault and a copy per page twice); the length read in *n.
bool ReadRegular(int fd, size_t length, BigBuffer* bytes, size_t* n) {
  try {
    bytes->Reset(length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::read(fd, bytes->data() + done, length - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;  // the file was cut meanwhile: its bytes so far
    done += static_cast<size_t>(got);
  }
  *n = done;
  return true;
}

}  // namespace

Status ResourceTable::Index(size_t n) {
  const uint8_t* base = bytes_.data();
  if (n < ResourceFileHeader::kSize || std::memcmp(base, ResourceFileHeader::kMagic, 4) != 0 ||
      Get32(base + 4) != ResourceFileHeader::kVersion)
    return Status::BadFormat;
  // Held in 64 bits so that the product below cannot wrap: 0x10000000 entries of 16 bytes would
  // come to 0 in 32 bits. The check precedes reserve, so a false count cannot ask for memory out
  // of proportion to the file.
  const uint64_t count = Get32(base + 8);
  if (ResourceFileHeader::kSize + count * ResourceFileHeader::kEntrySize > n) return Status::BadFormat;
  index_.reserve(count);
  bool sorted = true;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = base + ResourceFileHeader::kSize + i * ResourceFileHeader::kEntrySize;
    const uint32_t off = Get32(e + 8), size = Get32(e + 12);
    if (uint64_t(off) + size > n) return Status::BadFormat;
    const ResourceEntry entry{Get32(e), Get32(e + 4), base + off, size};
    // Equal keys also count as unsorted, so that duplicates reach the pass below.
    if (!index_.empty() && !Before(index_.back(), entry)) sorted = false;
    index_.push_back(entry);
  }
  if (!sorted) {
    // A later entry of the same type and id replaces an earlier one.
    std::stable_sort(index_.begin(), index_.end(), Before);
    // Keeps the last of each run of equal keys, which the stable sort left in file order: of (3,1)
    // a, (3,1) b, (3,2) c, a is skipped because its neighbour has the same key, and b and c stay.
    auto kept = index_.begin();
    for (auto it = index_.begin(); it != index_.end(); ++it)
      if (it + 1 == index_.end() || Key(it[1]) != Key(*it)) *kept++ = *it;
    index_.erase(kept, index_.end());
  }
  return Status::Ok;
}

Status ResourceTable::Parse(std::span<const uint8_t> file, std::unique_ptr<ResourceTable>* out) {
  auto t = std::unique_ptr<ResourceTable>(new ResourceTable());
  t->bytes_.Reset(file.size());
  if (!file.empty()) std::memcpy(t->bytes_.data(), file.data(), file.size());
  if (const Status s = t->Index(file.size()); !Ok(s)) return s;
  *out = std::move(t);
  return Status::Ok;
}

Status ResourceTable::Load(const fs::path& p, std::unique_ptr<ResourceTable>* out) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::NotFound;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Anything but a regular file is read to its end, as any file is.
    auto data = ReadFile(p);
    if (!data) return Status::NotFound;
    return Parse(std::span(reinterpret_cast<const uint8_t*>(data->data()), data->size()), out);
  }
  auto t = std::unique_ptr<ResourceTable>(new ResourceTable());
  size_t n = 0;
  const bool read = ReadRegular(fd, static_cast<size_t>(st.st_size), &t->bytes_, &n);
  ::close(fd);
  if (!read) return Status::NotFound;
  // Checked against the n bytes read, not the length from fstat, so a file cut meanwhile fails if
  // an entry reaches past the cut.
  if (const Status s = t->Index(n); !Ok(s)) return s;
  *out = std::move(t);
  return Status::Ok;
}

std::optional<std::span<const uint8_t>> ResourceTable::Find(uint32_t type, uint32_t id) const {
  const ResourceEntry* e = FindEntry(type, id);
  if (!e) return std::nullopt;
  return std::span<const uint8_t>(e->data, e->size);
}

const ResourceEntry* ResourceTable::FindEntry(uint32_t type, uint32_t id) const {
  const ResourceEntry key{type, id, nullptr, 0};
  auto it = std::lower_bound(index_.begin(), index_.end(), key, Before);
  return it == index_.end() || Key(*it) != Key(key) ? nullptr : &*it;
}

std::vector<uint32_t> ResourceTable::Ids(uint32_t type) const {
  std::vector<uint32_t> ids;
  // Id 0 is the lowest, so the search lands on the type's first entry whatever its id, and the ids
  // come out ascending.
  const ResourceEntry first{type, 0, nullptr, 0};
  for (auto it = std::lower_bound(index_.begin(), index_.end(), first, Before); it != index_.end() && it->type == type;
       ++it)
    ids.push_back(it->id);
  return ids;
}

void ResourceWriter::Add(uint32_t type, uint32_t id, std::vector<uint8_t> bytes) {
  entries_[{type, id}] = std::move(bytes);
}

std::vector<uint8_t> ResourceWriter::Build() const {
  std::vector<uint8_t> out(ResourceFileHeader::kMagic, ResourceFileHeader::kMagic + 4);
  Put32(out, ResourceFileHeader::kVersion);
  Put32(out, static_cast<uint32_t>(entries_.size()));
  // Data starts right after the table: with two entries at 12 + 2 * 16 = 44, and if the first
  // holds 5 bytes the second starts at 49, without padding.
  uint32_t off = static_cast<uint32_t>(ResourceFileHeader::kSize + entries_.size() * ResourceFileHeader::kEntrySize);
  for (const auto& [key, bytes] : entries_) {
    Put32(out, key.first);
    Put32(out, key.second);
    Put32(out, off);
    Put32(out, static_cast<uint32_t>(bytes.size()));
    off += static_cast<uint32_t>(bytes.size());
  }
  // Must walk the map in the same order as the loop above, which gave out the offsets.
  for (const auto& [key, bytes] : entries_) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace win
