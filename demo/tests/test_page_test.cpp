// The test page's colour layer kept for a run's next page of the same size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo/test_page.h"
#include "platform/testing/root_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RootTest;

bool SamePage(const demo::PageRaster& a, const demo::PageRaster& b) {
  const size_t black = size_t{a.width} * 2 * a.height * 2;
  return a.width == b.width && a.height == b.height && a.rgb.size() == b.rgb.size() &&
         std::equal(a.rgb.data(), a.rgb.data() + a.rgb.size(), b.rgb.data()) &&
         std::equal(a.black.get(), a.black.get() + black, b.black.get()) &&
         a.elements.size() == b.elements.size() && a.caption == b.caption;
}

TEST_F(RootTest, TheTestPagesOfARunShareOneColourLayerPerSize) {
  const fs::path pictures = root() / "pictures";
  const demo::PageRaster painted = demo::MakeTestPage(300, 390, "one");
  // Painted and left, then read: the same page as one made without.
  for (const char* pass : {"painted", "read"}) {
    SCOPED_TRACE(pass);
    EXPECT_TRUE(SamePage(demo::MakeTestPage(300, 390, "one", pictures), painted));
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 1);
  const fs::path kept = fs::directory_iterator(pictures)->path();

  // Another size is painted for itself.
  EXPECT_TRUE(SamePage(demo::MakeTestPage(200, 260, "one", pictures), demo::MakeTestPage(200, 260, "one")));

  // A layer that is not whole is painted again, never read in part.
  fs::resize_file(kept, fs::file_size(kept) - 1);
  EXPECT_TRUE(SamePage(demo::MakeTestPage(300, 390, "one", pictures), painted));
  // What was left is what the page reads: a layer changed on disk shows.
  { std::fstream(kept, std::ios::in | std::ios::out | std::ios::binary).write("\x01\x02\x03", 3); }
  const demo::PageRaster read = demo::MakeTestPage(300, 390, "one", pictures);
  EXPECT_EQ(read.rgb[0], 1);
  EXPECT_EQ(read.rgb[2], 3);
}

}  // namespace
