/*
 * Packs a datagram into one packet and reads it back; the parser fills the caller's frame only
 * once every check has passed, so a refused packet leaves it as it was.
 */
#include "platform/netbios/frame.h"

#include <algorithm>
#include <cstring>

#include "platform/win/le_bytes.h"

namespace nb::wire {

namespace {
constexpr uint8_t kMagic[4] = {'B', 'N', 'B', '1'};
}

std::vector<uint8_t> EncodeFrame(const Frame& f) {
  std::vector<uint8_t> v(kMagic, kMagic + 4);
  v.insert(v.end(), f.dest.begin(), f.dest.end());
  v.insert(v.end(), f.source.begin(), f.source.end());
  le::Append16(v, static_cast<uint16_t>(f.data.size()));
  v.insert(v.end(), f.data.begin(), f.data.end());
  return v;
}

bool ParseFrame(const uint8_t* p, size_t n, size_t limit, Frame* f) {
  if (!p || n < kHeaderBytes || std::memcmp(p, kMagic, 4) != 0) return false;
  size_t length = le::Load16(p + 36);
  // The header must account for the whole packet: 10 data bytes need n of 48.
  if (length > std::min(limit, kMaxDataBytes) || kHeaderBytes + length != n) return false;
  std::copy_n(p + 4, 16, f->dest.begin());
  std::copy_n(p + 20, 16, f->source.begin());
  f->data.assign(p + kHeaderBytes, p + n);
  return true;
}

}  // namespace nb::wire
