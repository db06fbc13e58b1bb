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
