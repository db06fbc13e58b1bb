#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "comsvc/cs_string.h"
#include "engine/dev_cont.h"
#include "engine/playback_state.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/spooler_types.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/window_post.h"

namespace engine_test {

struct Posted {
  uint32_t window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
  bool operator==(const Posted&) const = default;
};

// The status monitor's window; the only window there is.
constexpr uint32_t kMonitorWindow = 0x2345;

inline std::vector<Posted>& PostedMessages() {
  static std::vector<Posted> posted;
  return posted;
}

// The model of every printer here.
constexpr const char16_t* kModel = u"CV Brevant B87 Printer";

// A job in its back-end pass as the data path sees it: the job context,
// which refers to the driver's playback state, whose head holds the spooler
// handle the job was started on.
struct TestJob {
  explicit TestJob(const char16_t* port = u"LPT1:") {
    context_record.sizeMark = kDCStoredSize;
    context_record.driverMode = kBackEnd;
    CSiStrncpy(context_record.modelName, kModel, 64);
    CSiStrncpy(context_record.portName, port, 128);
    context_record.playbackState = &playback;
  }
  TestJob(const TestJob&) = delete;
  TestJob& operator=(const TestJob&) = delete;

  DeviceContext* context() { return &context_record; }
  spl::HANDLE& printer() { return playback.printer; }

  PlaybackStateHead playback{};
  DeviceContext context_record{};
};

// A fresh root with the build's capability files, the model's capability
// object, and windows whose posted messages are recorded.
class DataPathTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    VPCapCacheEnd();
    PostedMessages().clear();
    static const win::WindowPoster poster{[](uint32_t window, uint32_t message, uintptr_t w, intptr_t l) {
                                            PostedMessages().push_back({window, message, w, l});
                                            return true;
                                          },
                                          [](uint32_t window) { return window == kMonitorWindow; }};
    win::SetWindowPoster(&poster);
    ASSERT_EQ(VPCapabilities::VPCapGetPointer(caps_, kModel, u""), 0);
  }
  void TearDown() override {
    win::SetWindowPoster(nullptr);
    VPCapCacheEnd();
    RootTest::TearDown();
  }

  VPCapabilities* caps_ = nullptr;
};

}  // namespace engine_test
