// Defaults of the port interface that no setting names, checked as numbers.
#include <gtest/gtest.h>

#include "io/portlink/vcomm_exports.h"
#include "platform/parport/device.h"
#include "platform/parport/port_calls.h"
#include "platform/testing/root_fixture.h"

namespace {

using testing_support::RootTest;

TEST_F(RootTest, AWriteWaitsFortyFiveSecondsWhenWinIniNamesNoRetryTimeout) {
  par::Device com("NONSPOOLED_COM1");
  const uint32_t h = VCOMM_OpenCommW(u"COM1:", 1);
  ASSERT_NE(h, 0u);
  par::CommTimeouts t;
  ASSERT_EQ(par::GetCommTimeouts(h, &t), 1);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 45000u);
  EXPECT_EQ(VCOMM_CloseComm(h), 1);
}

}  // namespace
