/*
 * Sets values and reads them back through Windows-style calls: the user's country code, the system
 * code page with its lead bytes, and one spool file. The steps of a test build on one another, so
 * their order matters: the code page checks follow the registry value last written, and the file
 * test takes the same file from creation through reading to deletion. Refusals are checked beside
 * successes: 0 for locale data, HFILE_ERROR for file calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/root_fixture.h"
#include "platform/win/code_page.h"
#include "platform/win/file_util.h"
#include "platform/win/registry.h"
#include "platform/win/lfile.h"
#include "platform/win/locale.h"
#include "platform/win/root.h"

namespace {

using testing_support::RootTest;

class Locale : public RootTest {};

TEST_F(Locale, CountryCodeIsSettableAndMayBeUnreadable) {
  ASSERT_TRUE(win::Ok(win::SetUserCountry(u"49")));
  // A null buffer of size 0 asks for the length needed, terminator included: "49" gives 2 + 1 = 3.
  ASSERT_EQ(win::GetLocaleInfoW(win::kLocaleUserDefault, win::kLocaleICountry, nullptr, 0), 3);
  char16_t buf[3];
  ASSERT_EQ(win::GetLocaleInfoW(win::kLocaleUserDefault, win::kLocaleICountry, buf, 3), 3);
  EXPECT_EQ(std::u16string(buf), u"49");
  EXPECT_EQ(win::GetLocaleInfoW(win::kLocaleUserDefault, win::kLocaleICountry, buf, 2), 0);  // too small

  ASSERT_TRUE(win::Ok(win::SetUserCountryUnreadable()));
  EXPECT_EQ(win::GetLocaleInfoW(win::kLocaleUserDefault, win::kLocaleICountry, nullptr, 0), 0);
}

TEST_F(Locale, LeadBytesFollowTheSystemCodePage) {
  // No setting, or one that is not a number: 1252, which has none.
  EXPECT_EQ(win::GetACP(), 1252u);
  EXPECT_FALSE(win::IsDBCSLeadByte(0x81));
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
  // The text starts with digits, so a lenient parse would yield 93; the whole value has to be a
  // number.
  ASSERT_TRUE(win::Ok(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", key, u"ACP", win::RegValue::Text(u"93x"))));
  EXPECT_EQ(win::GetACP(), 1252u);
  ASSERT_TRUE(win::Ok(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", key, u"ACP", win::RegValue::Text(u"932"))));
  EXPECT_EQ(win::GetACP(), 932u);
  EXPECT_TRUE(win::IsDBCSLeadByte(0x81));
  EXPECT_FALSE(win::IsDBCSLeadByte(0xA0));  // a half-width katakana

  struct Case {
    uint32_t page;
    uint8_t byte;
    bool lead;
  };
  // Bytes on both sides of the range ends: page 932 has two ranges, 0x81-0x9F and 0xE0-0xFC. 0xE0
  // leads there but not in 437, a single-byte page.
  const Case cases[] = {
      {932, 0x80, false}, {932, 0x81, true},  {932, 0x9F, true},  {932, 0xA0, false}, {932, 0xDF, false},
      {932, 0xE0, true},  {932, 0xFC, true},  {932, 0xFD, false}, {936, 0x80, false}, {936, 0x81, true},
      {936, 0xFE, true},  {936, 0xFF, false}, {949, 0x81, true},  {949, 0xFE, true},  {950, 0x80, false},
      {950, 0xA4, true},  {950, 0xFF, false}, {1252, 0x81, false}, {437, 0xE0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(win::IsDBCSLeadByteEx(c.page, c.byte), c.lead) << c.page << " " << +c.byte;
}

class LFile : public RootTest {};

TEST_F(LFile, OpenStylesCreateReadWriteAndDelete) {
  const std::string dir = root().string();
  const std::string path = dir + "\\spool\\~cv0001.tmp";  // Windows separators reach the same file
  win::HFILE f = win::OpenFile(path.c_str(), win::OF_CREATE | win::OF_READWRITE);
  ASSERT_NE(f, win::HFILE_ERROR);
  EXPECT_EQ(win::_lwrite(f, "hello", 5), 5u);
  EXPECT_EQ(win::_llseek(f, 1, win::FILE_BEGIN), 1);
  // Zeroed because _lread adds no terminator: the four bytes read are followed by a 0 already
  // there.
  char buf[8] = {};
  EXPECT_EQ(win::_lread(f, buf, 8), 4u);  // short read at the end
  EXPECT_STREQ(buf, "ello");
  EXPECT_EQ(win::_lclose(f), 0);
  EXPECT_EQ(win::ReadFile(root() / "spool" / "~cv0001.tmp"), "hello");

  f = win::_lopen(path.c_str(), win::OF_READ);
  ASSERT_NE(f, win::HFILE_ERROR);
  EXPECT_EQ(win::_lwrite(f, "x", 1), static_cast<uint32_t>(win::HFILE_ERROR));  // opened for reading
  // Still 5 bytes long, so the refused write added nothing.
  EXPECT_EQ(win::_llseek(f, 0, win::FILE_END), 5);
  win::_lclose(f);

  EXPECT_EQ(win::OpenFile(path.c_str(), win::OF_EXIST), 1);
  EXPECT_EQ(win::OpenFile(path.c_str(), win::OF_DELETE), 1);
  EXPECT_EQ(win::OpenFile(path.c_str(), win::OF_EXIST), win::HFILE_ERROR);
  EXPECT_EQ(win::_lopen(path.c_str(), win::OF_READ), win::HFILE_ERROR);
  EXPECT_EQ(win::OpenFile(nullptr, win::OF_READ), win::HFILE_ERROR);
}

}  // namespace
