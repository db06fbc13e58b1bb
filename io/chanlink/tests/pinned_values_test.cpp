// The longest command payload the host takes from the printer, checked at
// the bound itself.
#include <gtest/gtest.h>

#include "io/chanlink/engine.h"
#include "io/chanlink/tests/chanlink_fixture.h"

namespace {

using namespace chanlink_test;
using chanlink::kStreamChannel;

TEST_F(ChanlinkTest, ACommandOfSixtyFourPayloadBytesIsReadAndAnswered) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  Bytes longest(64, 0);
  longest[0] = 0x42;  // a command the host does not know: refused, the link stays
  const size_t mark = Log().size();
  WithMlc([&](printer::MlcPeripheral& m) { m.SendCommand(longest); });
  MLCPollChannels(0);
  EXPECT_EQ(HostSent(mark), Cmd({0xC2, 0xFF}));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
  EXPECT_EQ(MLCCloseChannel(handle), 1);
}

}  // namespace
