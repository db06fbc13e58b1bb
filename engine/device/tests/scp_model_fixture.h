#pragma once
// Test support: a printer "Desk" of a real model on "LPT1:", whose jobs the
// spooler hands to the simulated printer of that port, and the command
// streams the printer was sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dev_cont.h"
#include "engine/printer_caps.h"
#include "engine/vp.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace scptest {

class ModelTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    VPCapCacheEnd();
    VPRegistryEnd();
    // No status monitor watches these jobs unless a test puts one in place.
    std::error_code ec;
    std::filesystem::remove(win::DriversDir() / "watcher", ec);
    AddPrinter(u"Desk", u"LPT1:", u"CV Brevant B87 Printer");
    ASSERT_EQ(GetPrinterCaps(u"Desk", u"LPT1:", &caps), 0);
    ASSERT_NE(caps, nullptr);
  }
  void TearDown() override {
    VPRegistryEnd();
    VPCapCacheEnd();
    RootTest::TearDown();
  }

  static void AddPrinter(const std::u16string& name, const std::u16string& port, const std::u16string& model) {
    std::vector<uint8_t> data;
    for (char16_t ch : model + u'\0') data.push_back(static_cast<uint8_t>(ch)), data.push_back(uint8_t(ch >> 8));
    ASSERT_EQ(spl::AddPrinter({name, port, u"Brevant", {}, {{u"Printer Model Name", spl::REG_SZ, data}}}), 0u);
  }

  // Every job the printer on the port was sent, oldest first.
  static std::vector<std::vector<uint8_t>> Jobs(const std::u16string& port = u"LPT1:") {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(spl::SimulatedPrinterDir(port), ec))
      if (e.path().extension() == ".prn") files.push_back(e.path());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
      auto num = [](const std::filesystem::path& p) { return std::stoul(p.stem().string().substr(4)); };
      return num(a) < num(b);
    });
    std::vector<std::vector<uint8_t>> jobs;
    for (const auto& f : files) {
      auto data = win::ReadFile(f);
      jobs.emplace_back(data ? std::vector<uint8_t>(data->begin(), data->end()) : std::vector<uint8_t>{});
    }
    return jobs;
  }

  PrinterCaps* caps = nullptr;
};

// A job of that printer: its context and page data, released at the end.
class JobTest : public ModelTest {
 protected:
  void TearDown() override {
    if (context.sizeMark == kDCStoredSize) DCDestroy(&context, kDCRelease);
    ModelTest::TearDown();
  }

  // A draft job context: plain paper, letter, the given layout and media.
  void MakeContext(uint16_t layout, uint16_t media, uint16_t paper = 1) {
    DCSETUP s{};
    s.quality = 2;
    s.orientation = 1;
    s.media = media;
    s.colourSelector = 22;
    s.paperSize1 = s.paperSize2 = paper;
    s.layoutMode = layout;
    s.duplexMode = 1;
    s.copyCount = 1;
    s.xRes = s.yRes = 300;
    ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &context, u"Desk", u"LPT1:", nullptr, &s, &page, 1, 0), 0);
    context.driverMode = kBackEnd;
    context.pageData = &page;
  }

  // The band renderer's graphics-mode record: black 600 x 600 one bit,
  // colour 300 x 300 one bit.
  static std::vector<uint8_t> QuickMode() {
    std::vector<uint8_t> m(50, 0);
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&m[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&m[at], &v, 4); };
    put16(0, 4);
    put16(2, 600), put16(4, 600), put32(6, 1);
    put16(10, 300), put16(12, 300), put32(14, 1);
    return m;
  }

  DeviceContext context;
  PUBLICPAGEDATA page{};
};

}  // namespace scptest
