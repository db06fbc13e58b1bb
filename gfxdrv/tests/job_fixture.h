#pragma once
// Jobs played through the spooler hooks in a root of their own, with the
// model's real capability file and the engine's real job context; what the
// job reports is recorded instead of shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/dev_cont.h"
#include "engine/vp.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_api.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/playback_state.h"
#include "gfxdrv/tests/stream_builder.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/root.h"

namespace gfxtest {

inline constexpr const char16_t* kModel = u"CV Brevant B87 Printer";

struct Report {
  int32_t status;
  std::u16string port;
  int16_t index;
  bool operator==(const Report&) const = default;
};

inline std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}

inline std::vector<uint8_t> Utf16z(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  b.push_back(0), b.push_back(0);
  return b;
}

class JobTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    // Jobs on LPT ports start the status monitor; tests that want one
    // install their own.
    std::filesystem::remove(win::DriversDir() / "watcher");
    VPCapCacheEnd();
    VPRegistryEnd();
    Reports().clear();
    SetJobErrorReporter([](int32_t status, const char16_t* port, int16_t index) {
      Reports().push_back({status, port ? port : u"", index});
    });
  }
  void TearDown() override {
    for (auto& [job, printer] : open_) {
      DrvSplClose(job);
      spl::ClosePrinter(printer);
    }
    SetJobErrorReporter(nullptr);
    VPRegistryEnd();
    VPCapCacheEnd();
    RootTest::TearDown();
  }

  // A printer as an installation leaves it: the model and install time.
  static void AddPrinter(const std::u16string& name, const std::u16string& port) {
    ASSERT_EQ(spl::AddPrinter({name,
                               port,
                               kModel,
                               {},
                               {{u"Printer Model Name", spl::REG_SZ, Utf16z(kModel)},
                                {u"Install Time", spl::REG_SZ, Utf16z(u"12345")}}}),
              0u);
  }

  // A job on the printer's spooler handle; closed at the end of the test
  // unless the test closes it.
  DeviceContext* Start(const std::u16string& printer) {
    spl::HANDLE h = nullptr;
    EXPECT_NE(spl::OpenPrinterW(printer.c_str(), &h, nullptr), 0);
    SplJob job = DrvSplStartDoc(h, 7);
    EXPECT_NE(job, nullptr);
    open_.push_back({job, h});
    return static_cast<DeviceContext*>(job);
  }
  void Close(DeviceContext* dc) {
    for (size_t i = 0; i < open_.size(); ++i) {
      if (open_[i].first != dc) continue;
      DrvSplClose(dc);
      spl::ClosePrinter(open_[i].second);
      open_.erase(open_.begin() + i);
      return;
    }
    ADD_FAILURE() << "not a job of the test";
  }

  // The write's result; written must be the block's size or 0 with it.
  static int32_t Write(DeviceContext* dc, const Bytes& block) {
    uint32_t written = 12345;
    const int32_t r = DrvSplWritePrinter(dc, block.data(), uint32_t(block.size()), &written);
    EXPECT_EQ(written, r ? block.size() : 0u);
    return r;
  }
  static std::vector<int32_t> WriteAll(DeviceContext* dc, const Stream& blocks) {
    std::vector<int32_t> results;
    for (const Bytes& b : blocks) results.push_back(Write(dc, b));
    return results;
  }
  static int32_t StartDoc(DeviceContext* dc, const Bytes& devmode, uint32_t resumed = 0) {
    Bytes packet = StartDocPacket(devmode, resumed);
    Put32(packet, 0, kStartDoc | kGroupEnd);
    return Write(dc, packet);
  }
  static PLAYBACKSTATE& State(DeviceContext* dc) { return *PlaybackStateOf(dc); }
  // The drawing state and page 0 a StartDoc would make, without the
  // engine's context.
  static DDIPage* GiveDrawingState(DeviceContext* dc) {
    dc->jobData = new DDIJOBDATA{};
    int32_t st = -1;
    auto* page = new DDIPage(dc, 0, nullptr, &st);
    EXPECT_EQ(st, 0);
    SetCurrentPage(dc, page);
    return page;
  }

 private:
  std::vector<std::pair<SplJob, spl::HANDLE>> open_;
};

// A job on the printer "Desk" (LPT1), before its StartDoc.
class DeskJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    AddPrinter(u"Desk", u"LPT1:");
    dc = Start(u"Desk");
  }
  DeviceContext* dc = nullptr;
};

// With the drawing state and page 0 a StartDoc would make.
class DrawingJobTest : public DeskJobTest {
 protected:
  void SetUp() override {
    DeskJobTest::SetUp();
    GiveDrawingState(dc);
  }
};

// A job on the printer "Desk" (LPT1) that has played its StartDoc.
class StartedJobTest : public DeskJobTest {
 protected:
  void SetUp() override {
    DeskJobTest::SetUp();
    ASSERT_EQ(StartDoc(dc, DevMode(u"Desk")), 1);
  }
};

}  // namespace gfxtest
