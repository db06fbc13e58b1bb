#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/device/scp_device.h"
#include "engine/ioman.h"
#include "engine/tests/recording_path.h"
#include "platform/printer/command_stream.h"
#include "platform/testing/root_fixture.h"

namespace engine_test {

// Two inches of letter-high paper; margins of 1/8 inch at the sides and
// 1/4 inch at the top (units of 2400 dpi).
inline SCPPageFormat TestPageFormat(uint32_t paper_code = 0) {
  SCPPageFormat f;
  f.paper_code = paper_code;
  f.paper_height = 11 * 2400;
  f.paper_width = 2 * 2400;
  f.left_margin = 300;
  f.right_margin = 300;
  f.top_margin = 600;
  f.bottom_margin = 600;
  return f;
}

// That page on the 600-dpi grid: the margins in dots and rows, and a black
// (600-dpi) and colour (300-dpi) row of its printable width in bytes.
constexpr int32_t kTestLeftDots = 300 / 4;
constexpr int32_t kTestTopRows = 600 / 4;
constexpr int32_t kTestBlackBytes = (4200 / 4 + 7) / 8;
constexpr int32_t kTestColourBytes = (4200 / 8 + 7) / 8;

// A row slot over bytes, with its inked span.
inline RowSlot SlotOf(const std::vector<uint8_t>& bytes) {
  RowSlot s;
  s.data = bytes.data();
  s.length = static_cast<uint16_t>(bytes.size());
  size_t first = 0;
  while (first < bytes.size() && bytes[first] == 0) ++first;
  size_t last = bytes.size();
  while (last > first && bytes[last - 1] == 0) --last;
  s.first = static_cast<uint16_t>(first < bytes.size() ? first : 0);
  s.count = static_cast<uint16_t>(last - first);
  return s;
}

// The device on the engine's own write-only channel over a recording path,
// and what reached the printer as frames.
class DeviceTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    bool ok = false;
    io_ = std::make_unique<IOMan>(std::make_unique<RecordingPath>(log_), nullptr, &ok);
    ASSERT_TRUE(ok);
    int32_t status = 0;
    device_ = std::make_unique<SCPDevice>(io_.get(), 0, 0, &status);
    ASSERT_EQ(status, 1);
  }
  void TearDown() override {
    device_.reset();
    io_.reset();
    RootTest::TearDown();
  }

  // Everything sent since the last call, read back by the printer.
  std::vector<printer::StreamItem> Take() {
    const printer::StreamResult r = printer::ReadCommandStream(log_->stream.data(), log_->stream.size());
    EXPECT_TRUE(r.ok()) << r.message;
    log_->stream.clear();
    return r.items;
  }
  // Command codes, with 0 for a data frame.
  static std::vector<uint32_t> Codes(const std::vector<printer::StreamItem>& items) {
    std::vector<uint32_t> codes;
    for (const auto& item : items) codes.push_back(item.type == printer::FrameType::Command ? item.command.code : 0);
    return codes;
  }

  std::shared_ptr<PathLog> log_ = std::make_shared<PathLog>();
  std::unique_ptr<IOMan> io_;
  std::unique_ptr<SCPDevice> device_;
};

}  // namespace engine_test
