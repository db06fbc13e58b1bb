#pragma once
// Test support: a printer "Desk" of a real model on "LPT1:", whose jobs the
// spooler hands to the simulated printer of that port, and the command
// streams the printer was sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/printer_caps.h"
#include "engine/vp.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"

namespace scptest {

class ModelTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    VPCapCacheEnd();
    VPRegistryEnd();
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

}  // namespace scptest
