#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/datapath_job.h"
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

// A job as the data path sees it: the spooler handle it was started on and
// whether it has been cancelled.
struct TestJob {
  spl::HANDLE printer = nullptr;
  uint32_t id = 0;  // the spooler's job identifier
  std::atomic<bool> cancelled{false};
  DeviceContext* context() { return reinterpret_cast<DeviceContext*>(this); }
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
    static const JobBinding binding{
        [](DeviceContext* c) { return reinterpret_cast<TestJob*>(c)->printer; },
        [](DeviceContext* c) { return reinterpret_cast<TestJob*>(c)->cancelled.load() ? -6 : 0; }};
    SetJobBinding(&binding);
    ASSERT_EQ(VPCapabilities::VPCapGetPointer(caps_, u"CV Brevant B87 Printer", u""), 0);
  }
  void TearDown() override {
    SetJobBinding(nullptr);
    win::SetWindowPoster(nullptr);
    VPCapCacheEnd();
    RootTest::TearDown();
  }

  VPCapabilities* caps_ = nullptr;
};

}  // namespace engine_test
