/*
 * Lets engine code run against made-up printer capabilities. EngineTest owns a FakeCaps and
 * installs ServeCaps as the provider; the engine's requests for capabilities then reach that
 * object through the pointer in ServedCaps. A test changes the public fields of caps to choose the
 * answers and reads lastMode to see what was asked. The provider and the pointer are global, so a
 * derived fixture that overrides SetUp or TearDown must call the ones here.
 */
#pragma once
// Test support: a capability object of the test's own, served to the
// engine for every printer, and a fixture with a fresh runtime root whose
// printer registry is the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/printer_caps.h"
#include "platform/spooler/printer_table.h"
#include "engine/vp.h"
#include "platform/testing/root_fixture.h"

namespace enginetest {

// Paper formats in dots at 300 dpi, portrait; other resolutions scale them,
// landscape exchanges the axes.
struct FakePaper {
  // Two different keys: ConvertPaperSizes turns the code into the index, and GetPaperFormat
  // searches by index. Code 9 becomes index 2, for example.
  uint16_t code, index;
  PAPERFORMAT at300;
};

class FakeCaps : public PrinterCaps {
 public:
  FakeCaps() {
    // Letter, A4 and a small card whose landscape rotation is 270.
    papers = {
        {1, 1, {2550, 3300, 60, 60, 30, 90, 75, 75, 45, 135, 0, 90}},
        {9, 2, {2480, 3508, 60, 60, 30, 90, 70, 71, 40, 120, 0, 90}},
        {11, 3, {1748, 2480, 60, 60, 30, 90, 61, 60, 30, 90, 0, 270}},
    };
    SetResolutions(600, 600, 300, 300);
  }

  // The print mode's black (words at 4, 6) and colour (10, 12) resolutions.
  void SetResolutions(uint16_t bx, uint16_t by, uint16_t cx, uint16_t cy) {
    // Clears the whole mode, so other bytes a test wants must be set after this call.
    std::memset(&mode, 0, sizeof mode);
    Put(4, bx), Put(6, by), Put(10, cx), Put(12, cy);
  }

  int32_t GetPrintMode(PrintMode* out, uint16_t media, uint16_t a, uint16_t b, uint16_t c) override {
    // Recorded before the status is checked, so a request that is made to fail can be inspected
    // too.
    lastMode = {media, a, b, c};
    if (printModeStatus < 0) return printModeStatus;
    *out = mode;
    return 0;
  }
  int32_t GetDotwellIndex(uint16_t* out) override {
    *out = dotwell;
    return 0;
  }
  int32_t GetPaperFormat(PAPERFORMAT* out, uint16_t paper, uint16_t x, uint16_t y, uint16_t orientation,
                         uint16_t, uint16_t) override {
    for (const auto& p : papers) {
      if (p.index != paper) continue;
      PAPERFORMAT f = p.at300;
      // The axes are exchanged before scaling, so x applies to the landscape width. Letter at 600
      // by 300 becomes 3300 * 600 / 300 = 6600 wide and 2550 high.
      if (orientation == 2) {
        std::swap(f.width, f.height);
        std::swap(f.minLeft, f.minTop), std::swap(f.minRight, f.minBottom);
        std::swap(f.left, f.top), std::swap(f.right, f.bottom);
      }
      // The product is computed as int, the division drops fractions (75 at 150 dpi gives 37), and
      // the result is cut to 16 bits.
      auto sx = [x](uint16_t v) { return static_cast<uint16_t>(v * x / 300); };
      auto sy = [y](uint16_t v) { return static_cast<uint16_t>(v * y / 300); };
      f.width = sx(f.width), f.minLeft = sx(f.minLeft), f.minRight = sx(f.minRight);
      f.left = sx(f.left), f.right = sx(f.right);
      f.height = sy(f.height), f.minTop = sy(f.minTop), f.minBottom = sy(f.minBottom);
      f.top = sy(f.top), f.bottom = sy(f.bottom);
      *out = f;
      return 0;
    }
    return kCapErrPaper;
  }
  int32_t ConvertPaperSizes(int32_t kind, uint16_t value, uint16_t* result) override {
    // Only conversion kind 6, from code to index, is supported. On failure the result is left
    // untouched.
    if (kind != 6) return kCapErrBadArg;
    for (const auto& p : papers)
      if (p.code == value) {
        *result = p.index;
        return 0;
      }
    return kCapErrPaper;
  }
  int32_t GetUISettings(UISETTINGS* out) override {
    *out = ui;
    return 0;
  }
  int32_t GetBasicInfo(BASICINFO* out) override {
    *out = basic;
    return 0;
  }
  int32_t GetEncapsulatorData(EncapsulatorData* out) override {
    *out = encapsulator;
    // The data is filled in even when the status set by the test is a failure.
    return encapsulatorStatus;
  }
  int32_t GetDataCommPathData(DataCommPathData* out) override {
    *out = path;
    return 0;
  }
  int32_t GetFriendlyName(char16_t* buffer, uint32_t size) override { return Copy(friendlyName, buffer, size); }
  int32_t GetRealName(char16_t* buffer, uint32_t size) override { return Copy(realName, buffer, size); }

  std::vector<FakePaper> papers;
  PrintMode mode{};
  uint16_t dotwell = 0x1234;
  int32_t printModeStatus = 0;
  UISETTINGS ui{};
  BASICINFO basic{};
  EncapsulatorData encapsulator{{0, 0, 0, 0, 0, 0, 0, 4}};  // the SCP back end
  int32_t encapsulatorStatus = 0;
  DataCommPathData path{};
  std::u16string friendlyName = u"Office";
  std::u16string realName = u"Brevant 600";
  struct {
    uint16_t media, a, b, c;
  } lastMode{};

 private:
  static int32_t Copy(const std::u16string& text, char16_t* buffer, uint32_t size) {
    // The size counts characters including the terminator: "Office" needs 7. A buffer that is too
    // small gets an error and no partial text.
    if (text.size() >= size) return kCapErrBadArg;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return 0;
  }
  void Put(size_t at, uint16_t v) {
    // Low byte first: 600 is 0x0258, so Put(4, 600) stores 0x58 at 4 and 0x02 at 5.
    mode.bytes[at] = static_cast<uint8_t>(v);
    mode.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
};

// The capability object every printer of a test gets; null: none to be had.
inline FakeCaps*& ServedCaps() {
  // A static inside an inline function is one object for the whole program, so test files that
  // include this header share the pointer.
  static FakeCaps* caps = nullptr;
  return caps;
}

inline int32_t ServeCaps(const char16_t*, const char16_t*, PrinterCaps** out) {
  *out = ServedCaps();
  // With no object served, the caller gets a null pointer together with the error.
  return *out ? 0 : kCapErrNoFile;
}

class EngineTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    // Ends any registry left by earlier code before this test's capabilities are put in place.
    VPRegistryEnd();
    ServedCaps() = &caps;
    previous_ = SetPrinterCapsProvider(ServeCaps);
  }
  void TearDown() override {
    // The former provider returns before the pointer is cleared, and the registry ends while caps,
    // a member of the fixture, still exists.
    SetPrinterCapsProvider(previous_);
    ServedCaps() = nullptr;
    VPRegistryEnd();
    RootTest::TearDown();
  }

  // A spooler printer whose model name is in its printer data.
  static void AddPrinter(const std::u16string& name, const std::u16string& port, const std::u16string& model) {
    std::vector<uint8_t> data;
    // Writes UTF-16 with the low byte first and a closing zero: "A" becomes 41 00 00 00. The
    // ASSERT below leaves only this helper, so the calling test goes on after a failure.
    for (char16_t ch : model + u'\0') data.push_back(static_cast<uint8_t>(ch)), data.push_back(uint8_t(ch >> 8));
    ASSERT_EQ(spl::AddPrinter({name, port, u"Brevant", {}, {{u"Printer Model Name", spl::REG_SZ, data}}}), 0u);
  }

  FakeCaps caps;

 private:
  PrinterCapsProvider previous_ = nullptr;
};

}  // namespace enginetest
