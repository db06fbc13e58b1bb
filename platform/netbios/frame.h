#pragma once
// One datagram as it travels between adapters: a little-endian header and
// the data, one UDP packet each.
//   0  4  magic "BNB1"
//   4 16  destination name
//  20 16  source name
//  36  2  data length
//  38  n  data
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/netbios/export.h"

namespace nb::wire {

constexpr size_t kHeaderBytes = 38;
// No frame is larger than this, whatever the size limit.
constexpr size_t kMaxDataBytes = 4096;

using Name = std::array<uint8_t, 16>;

struct Frame {
  Name dest{};
  Name source{};
  std::vector<uint8_t> data;
};

NB_API std::vector<uint8_t> EncodeFrame(const Frame& f);
// False for a frame that is short, whose length disagrees with its size, or
// whose data is larger than `limit` bytes.
NB_API bool ParseFrame(const uint8_t* p, size_t n, size_t limit, Frame* f);

}  // namespace nb::wire
