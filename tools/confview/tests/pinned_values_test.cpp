// Fixed lengths of the configuration file checked at their bounds.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/root_fixture.h"
#include "tools/confview/lib/config_file.h"

namespace {

using Viewer = testing_support::RootTest;

// A listed value keeps 127 characters; a value of exactly 127 is whole.
TEST_F(Viewer, ListedValuesKeepAHundredAndTwentySevenCharacters) {
  const std::u16string exact(127, u'v'), longer = std::u16string(127, u'w') + u"xyz";
  ASSERT_TRUE(RewriteSection(kDriverSection, {{u"A", exact}, {u"B", longer}}));
  const SectionListing listing = ListSection(kDriverSection);
  ASSERT_EQ(listing.lines.size(), 4u);
  EXPECT_EQ(listing.lines[1], u"1. A \t" + exact);
  EXPECT_EQ(listing.lines[2], u"2. B \t" + std::u16string(127, u'w'));
}

// The Windows folder is written with at most 128 characters.
TEST(ConfigFacts, WindowsFolderKeepsAHundredAndTwentyEightCharacters) {
  SystemFacts f;
  f.windowsDir = std::u16string(128, u'd') + u"ef";
  const IniEntries e = SystemInformation(f);
  ASSERT_GT(e.size(), 5u);
  EXPECT_EQ(e[5], (IniEntries::value_type{u"Windows directory", std::u16string(128, u'd')}));
}

}  // namespace
