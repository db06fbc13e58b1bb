// Blocks of the kernel packet stream, each behind a 16-bit little-endian
// length, taken one write at a time into a job's packet group; every group
// that completes is read through to its end in steps the data chooses,
// some of which overrun their entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "gfxdrv/packet_group.h"

namespace {

class WalkingSink : public GroupSink {
 public:
  int32_t PlayGroup(PacketGroup& g) override {
    for (uint32_t step_no = 0; g.ReadIndex < g.EntryCount && step_no < 4096; ++step_no) {
      const uint8_t* start = g.Entries[g.ReadIndex];
      const uint32_t left = g.EntrySizes[g.ReadIndex] - uint32_t(g.ReadPointer - start);
      uint32_t step = left;
      if (left >= 4) {
        uint32_t word;
        std::memcpy(&word, g.ReadPointer, 4);  // every byte of an entry is readable
        step = word % (left + 2);
      }
      if (ReadPacketBytes(g, step) < 0 && ReadPacketBytes(g, left) != 0) break;
    }
    return 1;
  }
  void ReportError(int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto group = std::make_unique<PacketGroup>();
  WalkingSink sink;
  while (size >= 2) {
    size_t n = size_t(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (n > size) n = size;
    ReceiveBlock(*group, n ? data : nullptr, uint32_t(n), sink);
    data += n;
    size -= n;
  }
  DropGroup(*group);
  return 0;
}
