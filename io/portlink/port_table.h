#pragma once
// The table of one shared port: a chain of SharedPortEntry records from the
// start of a 4,096-byte section, one per process handle on the port, in the
// order of the opens. Any process may have written it, so every walk checks
// what it reads: at most kMaxEntries entries, each a step of 36 further and
// wholly inside the page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win/shared_section.h"

namespace portlink {

// Nine little-endian 32-bit fields, in this order.
struct SharedPortEntry {
  uint32_t owner_handle = 0;  // the port's file handle, valid in the owner process
  uint32_t entry_mutex = 0;   // the port mutex, as the creating process knows it
  uint32_t next = 0;          // non-zero when another entry follows (its offset)
  uint32_t owner_process = 0; // 0 marks a free entry
  uint32_t port_index = 0;
  uint32_t end_offset = 0;    // where the next entry goes
  uint32_t step = 0;          // 36
  uint32_t input_mode = 0;
  uint32_t output_mode = 0;
};
static_assert(sizeof(SharedPortEntry) == 36);

inline constexpr size_t kTableBytes = 4096;
inline constexpr uint32_t kEntryBytes = 36;
inline constexpr size_t kMaxEntries = kTableBytes / kEntryBytes;  // 113

SharedPortEntry LoadEntry(const uint8_t* table, size_t offset);
void StoreEntry(uint8_t* table, size_t offset, const SharedPortEntry& e);

// The offsets of the chain's entries, first to last; empty when the page is
// not committed; nullopt when the chain is not well formed.
std::optional<std::vector<size_t>> Chain(const win::SharedSection& table);

// Removes the entry at `offset` from the chain as a close does: the only
// entry stays as a free one (owner fields cleared); otherwise the entries
// after it move one place down and the chain ends one entry earlier.
void UnlinkEntry(win::SharedSection& table, const std::vector<size_t>& chain, size_t index);

}  // namespace portlink
