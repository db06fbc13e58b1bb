/*
 * Reads, walks and shortens the chain of entries in a port's shared page. Chain checks the page
 * and returns offsets, which UnlinkEntry uses without checking them again. Its callers therefore
 * hold the port mutex across both calls and walk the chain anew after a removal, since entries
 * move.
 */
#include "io/portlink/port_table.h"

#include <cstring>

#include "platform/win/le_bytes.h"

namespace portlink {

// The order of fields must match StoreEntry, which writes the same bytes.
SharedPortEntry LoadEntry(const uint8_t* table, size_t offset) {
  const uint8_t* p = table + offset;
  return SharedPortEntry{le::Load32(p),      le::Load32(p + 4),  le::Load32(p + 8),
                         le::Load32(p + 12), le::Load32(p + 16), le::Load32(p + 20),
                         le::Load32(p + 24), le::Load32(p + 28), le::Load32(p + 32)};
}

void StoreEntry(uint8_t* table, size_t offset, const SharedPortEntry& e) {
  uint8_t* p = table + offset;
  const uint32_t fields[] = {e.owner_handle, e.entry_mutex, e.next,     e.owner_process, e.port_index,
                             e.end_offset,   e.step,        e.input_mode, e.output_mode};
  for (uint32_t f : fields) {
    le::Store32(p, f);
    p += 4;
  }
}

std::optional<std::vector<size_t>> Chain(const win::SharedSection& table) {
  std::vector<size_t> chain;
  if (table.size() < kTableBytes || !table.IsCommitted(0, kEntryBytes)) return chain;
  size_t offset = 0;
  for (;;) {
    chain.push_back(offset);
    const SharedPortEntry e = LoadEntry(table.data(), offset);
    // next serves only as a flag here; the walk advances by the fixed 36 bytes, whatever offset is
    // stored.
    if (e.next == 0) return chain;
    if (e.step != kEntryBytes || chain.size() >= kMaxEntries) return std::nullopt;
    offset += kEntryBytes;
    // The last entry that fits starts at 4032; one at 4068 would end at 4104, beyond the page.
    if (offset + kEntryBytes > kTableBytes || !table.IsCommitted(offset, kEntryBytes)) return std::nullopt;
  }
}

// Needs a chain that is not empty and an index inside it.
void UnlinkEntry(win::SharedSection& table, const std::vector<size_t>& chain, size_t index) {
  uint8_t* base = table.data();
  if (chain.size() == 1) {
    SharedPortEntry e = LoadEntry(base, chain[0]);
    e.owner_handle = e.entry_mutex = e.owner_process = 0;
    StoreEntry(base, chain[0], e);
    return;
  }
  if (index + 1 == chain.size()) {  // the last: its predecessor ends the chain
    SharedPortEntry before = LoadEntry(base, chain[index - 1]);
    before.next = 0;
    StoreEntry(base, chain[index - 1], before);
    return;
  }
  // Every later entry moves one place down, its end offset with it; the
  // last slot keeps a stale copy that no walk reaches.
  for (size_t i = index; i + 1 < chain.size(); ++i) {
    SharedPortEntry moved = LoadEntry(base, chain[i + 1]);
    // When the first of three goes, the entry at 36 moves to 0: its end offset falls from 72 to 36
    // and its next becomes 36. A next of 0 stays 0 and ends the chain.
    moved.end_offset -= moved.step;
    if (moved.next) moved.next = static_cast<uint32_t>(chain[i + 1]);
    StoreEntry(base, chain[i], moved);
  }
}

}  // namespace portlink
