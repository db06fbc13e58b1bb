#include "platform/win/big_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Small and huge-page sizes alike hold every byte asked for (the
// sanitizers see a write past them), and a reset lets go of the old bytes.
TEST(BigBuffer, HoldsEveryByteAskedForAndResets) {
  for (size_t bytes : {size_t{1}, size_t{4096}, (size_t{2} << 20) - 1, size_t{2} << 20, (size_t{5} << 20) + 3}) {
    win::BigBuffer b(bytes);
    ASSERT_EQ(b.size(), bytes);
    ASSERT_NE(b.data(), nullptr);
    std::fill_n(b.data(), bytes, uint8_t{0xA5});
    EXPECT_EQ(b[0], 0xA5);
    EXPECT_EQ(b[bytes - 1], 0xA5);
    b.Reset(0);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.data(), nullptr);
  }
}

}  // namespace
