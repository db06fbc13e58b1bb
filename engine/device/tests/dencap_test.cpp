/*
 * Checks the range test of SetEncapsulatorOptions in the DeviceEncapsulator base class: a value
 * below 256 is stored, and 256 is refused without touching the stored one. Bare exists to make the
 * base class usable as an object, and its Options method lets the test read back what was kept.
 */
#include "engine/device/dencap.h"

#include <gtest/gtest.h>

namespace {

// A back end that replaces only what the interface leaves open.
class Bare : public DeviceEncapsulator {
 public:
  // These overrides ignore their arguments and return fixed numbers; the test calls none of them.
  // Because each is marked override, a changed signature in the interface stops the build here
  // instead of leaving an unrelated overload behind.
  int32_t OpenJob(DeviceContext*) override { return 1; }
  int32_t CloseJob(DeviceContext*, int32_t) override { return 2; }
  int32_t ReservedOpA() override { return 0; }
  int32_t AdvanceRows(DeviceContext*, int32_t, int32_t) override { return 4; }
  int32_t SetPageFormat(DeviceContext*, PUBLICPAGEDATA*, uint16_t, uint16_t, uint32_t) override { return 5; }
  int32_t FinishPageData(DeviceContext*) override { return 6; }
  int32_t TopOfPage(DeviceContext*, PUBLICPAGEDATA*) override { return 7; }
  int32_t SetGraphicsMode(DeviceContext*, PUBLICPAGEDATA*, const uint8_t*, uint32_t) override { return 8; }
  int32_t StartRasterRow(DeviceContext*, uint16_t, uint16_t, int16_t*, uint32_t) override { return 9; }
  int32_t SendRasterPlane(DeviceContext*, const uint8_t*, uint32_t, uint32_t, uint16_t) override { return 10; }
  int32_t ReservedOpB(uint32_t, uint32_t, uint32_t) override { return 0; }
  int32_t ReceiveText(DeviceContext*, const DETextPlacement&) override { return 12; }
  int32_t SendBlockCommand(DeviceContext*, uint32_t, uint32_t) override { return 13; }
  int32_t GetBlockMessage(char*) override { return 14; }
  int32_t SetBlockMessage(const char*) override { return 15; }
  int32_t RegisterEventMessage(EVENT_TYPE, DEWindow, uint32_t) override { return 16; }
  int32_t UnregisterEventMessage(EVENT_TYPE, DEWindow) override { return 17; }
  int32_t ReceiveRaw(DeviceContext*, const uint8_t*, uint32_t) override { return 18; }
  int32_t FindState(_devstate*, uint32_t, uint32_t) override { return 19; }
  int32_t ControlPrinter(uint32_t, uint32_t, const char16_t*, const char16_t*) override { return 20; }
  int32_t SetEventClientHwnd(DEWindow) override { return 21; }
  int32_t StartPage(DeviceContext*, PUBLICPAGEDATA*, uint32_t) override { return 22; }
  int32_t EndPage(DeviceContext*) override { return 23; }
  int32_t SetBandPosition(DeviceContext*, uint32_t) override { return 24; }
  int32_t DevInstall(const char16_t*, const char16_t*, const char16_t*) override { return 25; }
  int32_t PrepareOpenJob() override { return 26; }
  int32_t FinishOpenJob() override { return 27; }
  int32_t AddEvent(EVENT_TYPE) override { return 38; }
  int32_t DeleteEvent(EVENT_TYPE) override { return 39; }
  int32_t ClearEventList() override { return 40; }
  int32_t IsSupportedByTamber() override { return 41; }
  int32_t SendResourceStream(uint32_t, uint32_t, const char16_t*) override { return 42; }

  // Gives the test the stored value itself, so it can be checked separately from the status that
  // the setter returns.
  uint32_t Options() const { return OptionValue(); }
};

TEST(DeviceEncapsulator, OptionValuesBelow256AreKept) {
  Bare e;
  // 255 is the largest value accepted, and 0 is the status for success.
  EXPECT_EQ(e.SetEncapsulatorOptions(255), 0);
  EXPECT_EQ(e.Options(), 255u);
  EXPECT_EQ(e.SetEncapsulatorOptions(256), -1210);
  // Still 255 after the refusal: the range check has to come before the store. Had 256 been cut to
  // eight bits and kept, this would read 0.
  EXPECT_EQ(e.Options(), 255u);
}

}  // namespace
