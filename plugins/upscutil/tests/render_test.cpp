/*
 * Runs the synthesis handles through set-up, doubling and tear-down against module files in the
 * test root's driver directory. A test picks the system family through a version override and
 * swaps module files for stubs, then checks the status codes, the painted pixels and the module
 * load counts. Output buffers and rectangles start with known values where a refused call must
 * leave them untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "comsvc/testing/os_version_switch.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/module.h"
#include "plugins/upscutil/tests/dib.h"
#include "plugins/upscutil/upscutil.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RootTest;

// The version override outlives a test, so TearDown puts it back to 0 before the base class cleans
// up.
class Synthesis : public RootTest {
 protected:
  void TearDown() override {
    CSSetOSVersionForTest(0);
    RootTest::TearDown();
  }
  fs::path Driver(const char* file) { return root() / "drivers" / file; }
  // The module `file` of the printer-driver directory becomes `stub`, or
  // goes away.
  void Replace(const char* file, const char* stub) {
    // The old entry must go first, since create_symlink fails on an existing name; removing a name
    // that is not there is harmless.
    fs::remove(Driver(file));
    if (stub) fs::create_symlink(stub, Driver(file));
  }
};

// Rows of exactly 3 x width bytes, bottom-up: the form the renderer keeps.
std::vector<uint8_t> Packed(const Rows& rows) {
  const Dib dib(rows);
  std::vector<uint8_t> packed;
  // Copies only the 3 x width pixel bytes of each row, so padding counted in bytesPerRow never
  // reaches DoRefinaRE, which takes rows without gaps.
  for (int y = 0; y < dib.height; ++y)
    packed.insert(packed.end(), dib.bits.begin() + long(y) * dib.bytesPerRow,
                  dib.bits.begin() + long(y) * dib.bytesPerRow + 3 * dib.width);
  return packed;
}

// Each side gives 2 x 10 - 8 = 12 pixels, so the rectangle grows from (5, 7) to (17, 19).
TEST_F(Synthesis, TenByTenDoublesToTwelveByTwelve) {
  REFINAREHANDLE* re = nullptr;
  ASSERT_EQ(RefinaInitRE(&re), 0);
  EXPECT_EQ(re->osVersion, 3);
  // One colour with red, green and blue apart: the planes and the byte
  // order show in every output pixel.
  const std::vector<uint8_t> in = Packed(Rows(10, std::vector<Colour>(10, Colour{30, 120, 210})));
  // The one extra byte is a guard: it must still be 0x77 after the call.
  std::vector<uint8_t> out(12 * 12 * 3 + 1, 0x77);
  uint8_t* buffer = out.data();
  RefinaRect rect{};
  ASSERT_EQ(DoRefinaRE(re, {5, 7, 15, 17}, in.data(), &rect, &buffer), 0);
  EXPECT_EQ(rect.left, 5);
  EXPECT_EQ(rect.top, 7);
  EXPECT_EQ(rect.right, 17);
  EXPECT_EQ(rect.bottom, 19);
  const uint8_t colour[3] = {30, 120, 210};
  for (size_t i = 0; i < 12 * 12 * 3; ++i) ASSERT_EQ(out[i], colour[i % 3]) << i;
  EXPECT_EQ(out.back(), 0x77);
  EXPECT_EQ(RefinaDeInitRE(re), 0);
  EXPECT_EQ(win::Module::LoadCount(u"UPSCALE.DLL"), 0);
}

TEST_F(Synthesis, SourcesTooSmallOrUnboundAreRefusedBeforeAnythingIsWritten) {
  REFINAREHANDLE* re = nullptr;
  ASSERT_EQ(RefinaInitRE(&re), 0);
  std::vector<uint8_t> in(10 * 10 * 3), out(64, 0x77);
  uint8_t* buffer = out.data();
  RefinaRect rect{1, 2, 3, 4};
  // A side of 4 would leave 2 x 4 - 8 = 0 output pixels, {5, 5, 0, 0} has negative sides, and
  // 40000 columns exceed what a descriptor holds.
  for (RefinaRect source : {RefinaRect{0, 0, 4, 10}, RefinaRect{0, 0, 10, 4}, RefinaRect{5, 5, 0, 0},
                            RefinaRect{0, 0, 40000, 10}})
    EXPECT_EQ(DoRefinaRE(re, source, in.data(), &rect, &buffer), kRefinaBadSize);
  EXPECT_EQ(DoRefinaRE(re, {0, 0, 10, 10}, nullptr, &rect, &buffer), kRefinaBadArgument);
  EXPECT_EQ(RefinaDeInitRE(re), 0);

  // On a system with neither synthesis module nothing is bound.
  CSSetOSVersionForTest(1);
  EXPECT_EQ(RefinaInit(nullptr, 1), 0);
  REFINAHANDLE* doc = nullptr;
  EXPECT_EQ(RefinaInit(&doc, 1), 0);
  EXPECT_EQ(doc, nullptr);
  // Set-up succeeds with nothing bound; the lack of a module only shows when DoRefinaRE answers
  // kRefinaNotBound.
  ASSERT_EQ(RefinaInitRE(&re), 0);
  EXPECT_EQ(DoRefinaRE(re, {0, 0, 10, 10}, in.data(), &rect, &buffer), kRefinaNotBound);
  EXPECT_EQ(RefinaDeInitRE(re), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0x77));
  EXPECT_EQ(rect.left, 1);
}

TEST_F(Synthesis, DocumentHandleStartsWithCountOne) {
  REFINAHANDLE* doc = nullptr;
  ASSERT_EQ(RefinaInit(&doc, 3), 1);
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(doc->self, nullptr);
  EXPECT_EQ(doc->horizontalCount, 1);
  EXPECT_EQ(doc->runPattern, 0);
  EXPECT_EQ(doc->carriedRows, 0);
  EXPECT_EQ(win::Module::LoadCount(u"UPSCALE.DLL"), 0);  // only checked, not kept
  EXPECT_EQ(RefinaDeInit(doc), 0);
  EXPECT_EQ(RefinaDeInit(nullptr), 0);
}

TEST_F(Synthesis, MissingModuleOrEntryIsReportedAndNothingStaysLoaded) {
  // RefinaInit answers 0 for both faults, while RefinaInitRE tells them apart. In the second case
  // the module file exists, so the zero load count also covers the failed entry lookup.
  struct Case {
    const char* stub;
    int32_t status;
  } cases[] = {{nullptr, -2800}, {STUB_NO_ENTRY, -2802}};
  for (const Case& c : cases) {
    Replace("libupscale.so", c.stub);
    REFINAHANDLE* doc = nullptr;
    EXPECT_EQ(RefinaInit(&doc, 3), 0);
    REFINAREHANDLE* re = nullptr;
    EXPECT_EQ(RefinaInitRE(&re), c.status);
    EXPECT_EQ(re, nullptr);
    EXPECT_EQ(win::Module::LoadCount(u"UPSCALE.DLL"), 0);
  }
}

TEST_F(Synthesis, SixteenBitSystemsGoThroughTheThunkModule) {
  // RefinaInitRE takes no version argument, so this override is what leads it to the thunk module.
  CSSetOSVersionForTest(2);
  REFINAHANDLE* doc = nullptr;
  EXPECT_EQ(RefinaInit(&doc, 2), 0);  // no thunk module yet
  REFINAREHANDLE* re = nullptr;
  EXPECT_EQ(RefinaInitRE(&re), -2800);

  Replace("libupsc16.so", STUB_UPSC16);
  ASSERT_EQ(RefinaInit(&doc, 2), 1);
  EXPECT_EQ(win::Module::LoadCount(u"UPSC16.DLL"), 0);
  EXPECT_EQ(RefinaDeInit(doc), 0);

  ASSERT_EQ(RefinaInitRE(&re), 0);
  EXPECT_EQ(re->osVersion, 2);
  // context1 shares its storage with the UPSCALE module handle, so it is meaningful only when
  // osVersion is 2.
  EXPECT_EQ(re->context1, 0x1616u);
  EXPECT_EQ(re->context2, 0x2626u);
  EXPECT_EQ(win::Module::LoadCount(u"UPSC16.DLL"), 1);
  // Six columns and five rows, the fewest rows accepted, double to 2 x 6 - 8 = 4 by 2 x 5 - 8 = 2.
  std::vector<uint8_t> in(6 * 5 * 3), out(4 * 2 * 3);
  uint8_t* buffer = out.data();
  RefinaRect rect{};
  ASSERT_EQ(DoRefinaRE(re, {0, 0, 6, 5}, in.data(), &rect, &buffer), 0);
  // The stand-in paints red 50, green 100, blue 150.
  const uint8_t painted[3] = {150, 100, 50};
  // Pixels are stored blue first, so the third plane's 150 leads; a descriptor without its marks
  // would give 1 everywhere.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], painted[i % 3]) << i;
  EXPECT_EQ(RefinaDeInitRE(re), 0);  // the stand-in checks the context it gets back
  EXPECT_EQ(win::Module::LoadCount(u"UPSC16.DLL"), 0);
}

}  // namespace
