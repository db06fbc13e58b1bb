#pragma once
// A device with a recording spooler, for tests that drive the stream writer
// directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/km_device.h"
#include "kernel/km_packets.h"
#include "kernel/tests/km_stream_reader.h"
#include "platform/kgre/errors.h"
#include "platform/kgre/memory.h"
#include "platform/kgre/spool.h"

namespace kmtest {

// Size of a block and whether its first word carries the group-end bit.
struct BlockShape {
  size_t size;
  bool end;
  bool operator==(const BlockShape&) const = default;
};

inline void PrintTo(const BlockShape& b, std::ostream* os) { *os << "{" << b.size << (b.end ? ", end}" : "}"); }

// A zeroed leading packet of the type, for the test to set its flags.
template <typename P>
P Lead(uint32_t type) {
  P p;
  std::memset(&p, 0, sizeof p);
  p.type = type;
  return p;
}

// A CopyBits group whose source bitmap is the given bytes, a byte a row.
inline int32_t WriteCopyBits(KMDEVICE* d, std::vector<uint8_t>* bits) {
  kgre::Surface s;
  s.size = {1, int32_t(bits->size())};
  s.bit_bytes = uint32_t(bits->size());
  s.bits = bits->data();
  s.delta = 1;
  s.format = kgre::kBmf8Bpp;
  auto p = Lead<KM_COPYBITS_PACKET>(KM_COPYBITS);
  int32_t status = KMWritePacket(d, &p, sizeof p, 1, true);
  return status != KM_OK ? status : KMWriteBitmap(d, &s, nullptr, 0);
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = static_cast<KMDEVICE*>(kgre::EngAllocMem(kgre::kZeroMemory, sizeof(KMDEVICE), KM_POOL_TAG));
    ASSERT_NE(dev, nullptr);
    dev->signature_head = dev->signature_tail = KM_SIGNATURE;
    dev->spooler = &sink;
    ASSERT_TRUE(KMInitPacketBuffer(&dev->staging));
  }
  void TearDown() override {
    kgre::FailAllocation(0);
    kgre::ArmFault(0);
    KMFreePacketBuffer(&dev->staging);
    kgre::EngFreeMem(dev);
    EXPECT_EQ(kgre::LiveAllocations(KM_POOL_TAG), 0);
  }

  std::vector<BlockShape> Shape() const {
    std::vector<BlockShape> out;
    for (const auto& b : sink.blocks) out.push_back({b.size(), b.size() >= 4 && (b[3] & 0x80) != 0});
    return out;
  }

  // Every block so far through a fresh reader; the test fails on a broken rule.
  KmStreamReader Read() const {
    KmStreamReader r;
    for (const auto& b : sink.blocks) r.Feed(b.data(), b.size());
    r.Finish();
    EXPECT_TRUE(r.ok()) << r.error();
    return r;
  }

  kgre::RecorderSink sink;
  KMDEVICE* dev = nullptr;
};

}  // namespace kmtest
