// The results callers test for by number, checked as literals rather than
// through the names the library gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugins/upscutil/tests/dib.h"
#include "plugins/upscutil/upscutil.h"

namespace {

TEST(PinnedResults, EachRefusalAnswersItsNumber) {
  const Dib dib(RandomPicture(4, 4, 4));
  REFINAHANDLE doc{};
  doc.horizontalCount = 1;
  REFINAREHANDLE unbound{};  // no synthesis entry
  std::vector<uint8_t> in(10 * 10 * 3), out(64);
  uint8_t* buffer = out.data();
  RefinaRect rect{};
  uint16_t a = 0, b = 0;
  const struct {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"no picture", CheckPixelCounts(&doc, &a, &b, nullptr, dib.bytesPerRow, 4, 4), -4},
      {"negative width", CheckPixelCounts(&doc, &a, &b, dib.Top(), dib.bytesPerRow, -1, 4), -14},
      {"row shorter than its pixels", CheckPixelCounts(&doc, &a, &b, dib.Top(), 11, 4, 4), -14},
      {"nothing bound", DoRefinaRE(&unbound, {0, 0, 10, 10}, in.data(), &rect, &buffer), -16},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
