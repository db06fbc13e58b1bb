// Status bits and failure codes of the SCP back end that peers read as
// numbers: checked as literals rather than through the code's names.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/device/scpdencp.h"
#include "engine/device/status_event_reporter.h"
#include "engine/device/tests/scp_model_fixture.h"

namespace {

TEST(PinnedStatusBits, EachEventTypeWatchesItsBits) {
  const struct {
    EVENT_TYPE type;
    uint32_t word1, word2;
  } cases[] = {
      {1, 0x80000000, 0},  {2, 0x60000000, 0}, {3, 0x8000, 0},  {4, 0, 0x40000000}, {5, 0, 0x80000000},
      {9, 0x10000, 0},     {13, 0x1, 0},       {14, 0xE, 0},    {18, 0x10000000, 0}, {21, 0x1000, 0},
      {22, 0x1000, 0},     {38, 0x100, 0},     {39, 0xE00, 0},  {40, 0x10, 0},       {41, 0xE0, 0},
      {55, 0, 0x80},       {56, 0, 0x40},      {57, 0, 0x20},   {0, 0, 0},           {23, 0, 0},
  };
  for (const auto& c : cases) {
    uint32_t a = 1, b = 1;
    StatusEventReporter::BitsOf(c.type, &a, &b);
    EXPECT_EQ(a, c.word1) << "event " << c.type;
    EXPECT_EQ(b, c.word2) << "event " << c.type;
  }
}

class PinnedBackEnd : public scptest::ModelTest {};

TEST_F(PinnedBackEnd, DataWithoutTheIOAnswersNoIO) {
  int32_t status = -1;
  SCPEncapsulator enc(caps, u"LPT1:", u"Desk", &status);
  ASSERT_EQ(status, 0);
  const uint8_t byte = 0;
  EXPECT_EQ(enc.SendData(&byte, 1), -1102);
}

}  // namespace
