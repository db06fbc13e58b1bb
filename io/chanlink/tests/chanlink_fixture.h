#pragma once
// The simulated printer on LPT1 in the test process, CHANLINK attached in a
// fresh root, and a window of the test that acts as the port owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "io/chanlink/chanlink_exports.h"
#include "io/chanlink/records.h"
#include "io/chanlink/state.h"
#include "platform/parport/device.h"
#include "platform/printer/port_printer.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/window.h"
#include "platform/win/ini_file.h"

namespace chanlink_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Pkt(uint8_t hsid, uint8_t psid, Bytes payload, uint8_t credit = 0) {
  const size_t n = payload.size() + 6;
  const uint8_t head[6] = {hsid, psid, uint8_t(n >> 8), uint8_t(n), credit, 0};
  Bytes p(n);
  std::copy(std::begin(head), std::end(head), p.begin());
  std::copy(payload.begin(), payload.end(), p.begin() + 6);
  return p;
}
inline Bytes Cmd(Bytes payload) { return Pkt(0, 0, std::move(payload)); }

struct Posted {
  uint32_t message;
  uint32_t wparam;
  uint32_t lparam;
  bool operator==(const Posted&) const = default;
};

inline ui::LRESULT QuietProc(ui::HWND h, ui::UINT m, ui::WPARAM w, ui::LPARAM l) {
  return ui::DefWindowProcW(h, m, w, l);
}

class ChanlinkTest : public testing_support::RootTest {
 protected:
  // Short reply waits keep the time-out cases quick.
  virtual void Settings() {
    Set(u"MLC_PACKET_TIMEOUT_WHILE_NOT_BUSY", u"300");
    Set(u"MLC_PACKET_TIMEOUT_WHILE_BUSY", u"300");
    Set(u"MLC_INTER_PACKET_TIME_OUT", u"40");
  }
  // The test's window stands for the port owner; else CHANLINK starts PORTHOST.
  virtual bool OwnsThePorts() { return true; }
  void Set(const char16_t* key, const char16_t* value) {
    win::ProfileSet(win::ProfilePath(u"GFXDRV.INI"), u"CHANLINK", key, value);
  }
  void SetUp() override {
    RootTest::SetUp();
    Settings();
    device_ = std::make_unique<par::Device>("LPT1");
    ASSERT_TRUE(device_->valid());
    printer::PortPrinter::Options options;
    options.live.out = root() / "pages";
    std::filesystem::create_directories(options.live.out);
    printer_ = std::make_unique<printer::PortPrinter>(*device_, options);
    ASSERT_TRUE(chanlink::Attach());
    ui::WNDCLASSW wc;
    wc.lpfnWndProc = &QuietProc;
    wc.lpszClassName = u"ChanlinkTestWindow";
    ui::RegisterClassW(&wc);
    owner_ = ui::CreateWindowExW(0, u"ChanlinkTestWindow", u"owner", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
    client_ = ui::CreateWindowExW(0, u"ChanlinkTestWindow", u"client", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
    if (OwnsThePorts()) {
      ASSERT_EQ(MLCSetup(ui::HwndToValue(owner_)), 1);
    }
  }
  void TearDown() override {
    chanlink::Detach();
    ui::DestroyWindow(owner_);
    ui::DestroyWindow(client_);
    ui::UnregisterClassW(u"ChanlinkTestWindow", nullptr);
    printer_.reset();
    device_.reset();
    RootTest::TearDown();
  }

  chanlink::PerPortInfo& Lpt1() { return chanlink::State().ports[0]; }
  chanlink::MlcGlobalData& Global() { return *chanlink::State().global; }
  // Everything posted to a window so far.
  std::vector<Posted> Messages(ui::HWND w) {
    std::vector<Posted> out;
    ui::MSG m;
    while (ui::PeekMessageW(&m, w, 0, 0, ui::PM_REMOVE))
      out.push_back({m.message, static_cast<uint32_t>(m.wParam), static_cast<uint32_t>(m.lParam)});
    return out;
  }
  // The packets of the printer's log from `from` on.
  std::vector<printer::MlcLogEntry> Log(size_t from = 0) {
    const auto log = printer_->mlc_log();
    return {log.begin() + std::min(from, log.size()), log.end()};
  }
 public:
  // Whether `done` holds within a bound of real time: the printer reads on
  // a thread of its own, which a loaded machine may run late.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 protected:
  // Whether the last packet the host sent after `mark` is `want`, once the
  // printer took it: the port hands bytes over before the printer acts on
  // them, and a packet sent earlier (a reply) may be the last one the
  // printer has read so far.
  testing::AssertionResult HostSent(size_t mark, const Bytes& want) {
    Bytes last;
    if (WaitFor([&] {
          const auto log = Log(mark);
          last.clear();
          for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->from_host) {
              last = it->bytes;
              break;
            }
          return last == want;
        }))
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the host's last packet: " << testing::PrintToString(last)
                                       << "\n  awaited: " << testing::PrintToString(want);
  }
  static printer::MlcLogEntry Host(Bytes b) { return {true, std::move(b)}; }
  static printer::MlcLogEntry Printer(Bytes b) { return {false, std::move(b)}; }

  // Opens a channel on LPT1 with the client window notified by message 0x500.
  int Open(uint8_t psid, uint32_t type, uint32_t buffer, uint16_t* handle) {
    uint32_t size = buffer;
    return MLCOpenChannel(0, psid, type, buffer ? &size : nullptr, handle, ui::HwndToValue(client_), 0x500, 77, 0,
                          nullptr);
  }
  void WithMlc(const std::function<void(printer::MlcPeripheral&)>& f) { printer_->WithMlc(f); }

 public:
  void CallPrinter(const std::function<void(printer::MlcPeripheral&)>& f) { printer_->WithMlc(f); }

 protected:

  std::unique_ptr<par::Device> device_;
  std::unique_ptr<printer::PortPrinter> printer_;
  ui::HWND owner_ = nullptr, client_ = nullptr;
};

}  // namespace chanlink_test
