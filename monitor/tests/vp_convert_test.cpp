/*
 * Checks the conversions between paper size, paper bin and country numbers, which are static and
 * need no capability file or object. The kind argument selects both the table columns and the
 * direction, and the result goes to the caller's variable only on success. Failed paper size
 * lookups are also followed into the Common store, where the status and source name are logged.
 * The country test writes iCountry to the registry before each call, because DefaultPaperSize
 * takes its answer from there.
 */
#include <gtest/gtest.h>

#include "comsvc/cis_store.h"
#include "monitor/vp_cap.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/registry.h"

namespace {

using ConvertTest = testing_support::RootTest;

// Kinds 5 and 6 are each other's reverse: 22 gives 12 and 12 gives 22. One paper can be reached
// through several kinds: 287 gives 1558 by kind 9, and 1558 gives 8 by kind 8 and 21 by kind 10.
TEST_F(ConvertTest, PaperSizesByKind) {
  struct {
    int32_t kind;
    uint16_t value, want;
  } const kCases[] = {
      {5, 22, 12},     {6, 12, 22},     {12, 1536, 2},   {11, 0, 1550},  {10, 1536, 0},
      {10, 1539, 3},   {10, 1558, 21},  {8, 1558, 8},    {7, 17, 1536},  {9, 287, 1558},
      {5, 27, 6},      {6, 6, 27},      {6, 1, 0},       {5, 19, 273},   {11, 109, 1543},
  };
  for (const auto& c : kCases) {
    uint16_t got = 0;
    EXPECT_EQ(VPCapabilities::ConvertPaperSizes(c.kind, c.value, &got), 0) << c.kind << " " << c.value;
    EXPECT_EQ(got, c.want) << c.kind << " " << c.value;
  }
}

// The rows with a page-size code, both ways between the code and the name.
TEST_F(ConvertTest, PageSizeCodesOfTheirRows) {
  const std::pair<uint16_t, uint16_t> kRows[] = {{1536, 2},  {1537, 3},  {1538, 1},  {1539, 26}, {1540, 25},
                                                 {1541, 45}, {1542, 81}, {1543, 109}, {1544, 90}, {1545, 92},
                                                 {1546, 74}, {1547, 75}, {1548, 73}, {1549, 71}};
  for (const auto& [name, code] : kRows) {
    // Kind 12 goes from name to code and kind 11 back, so 1539 gives 26 and 26 gives 1539. A row
    // whose code also stood in an earlier row would fail on the way back.
    uint16_t got = 0;
    EXPECT_EQ(VPCapabilities::ConvertPaperSizes(12, name, &got), 0) << name;
    EXPECT_EQ(got, code) << name;
    EXPECT_EQ(VPCapabilities::ConvertPaperSizes(11, code, &got), 0) << code;
    EXPECT_EQ(got, name) << code;
  }
}

TEST_F(ConvertTest, PaperSizeFailuresAreLoggedAndWriteNothing) {
  struct {
    int32_t kind;
    uint16_t value;
  } const kCases[] = {{4, 0}, {13, 0}, {5, 32}, {6, 2}, {8, 1555}, {11, 4}};
  for (const auto& c : kCases) {
    uint16_t got = 77;
    EXPECT_EQ(VPCapabilities::ConvertPaperSizes(c.kind, c.value, &got), -801) << c.kind << " " << c.value;
    EXPECT_EQ(got, 77);
  }
  CISErr err = 0;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  EXPECT_EQ(int32_t(common.RetrieveDWord(u"ErrorGlobalReturn")), -801);
  char16_t file[32];
  ASSERT_EQ(common.RetrieveStr(u"ErrorSourceFile", file, 32), 0);
  EXPECT_EQ(std::u16string(file), u"vp_cap");
  // A missing result pointer is a bad argument, -4, and not a failed lookup, -801.
  EXPECT_EQ(VPCapabilities::ConvertPaperSizes(5, 0, nullptr), -4);
}

TEST_F(ConvertTest, PaperBinsByKind) {
  struct {
    int32_t kind;
    uint32_t value;
    int32_t status;
    // Kinds 5 to 9 are accepted, and 4 and 10 are refused. Extra bits are not ignored: 0x40000000
    // converts by kind 5 but 0x40000001 does not, and kind 9 takes 10 but not 0x0001000A.
    uint32_t want;
  } const kCases[] = {
      {5, 0x40000000, 0, 2},         {5, 0x40000001, -801, 0},    {6, 0x00010004, 0, 0x02000000},
      {7, 0x08000000, 0, 564},       {8, 0x00010233, 0, 4},       {9, 10, 0, 562},
      {9, 0x0001000A, -801, 0},      {4, 0x80000000, -801, 0},    {10, 1, -801, 0},
  };
  for (const auto& c : kCases) {
    uint32_t got = 0;
    EXPECT_EQ(VPCapabilities::ConvertPaperBins(c.kind, c.value, &got), c.status) << c.kind << " " << c.value;
    EXPECT_EQ(got, c.want) << c.kind << " " << c.value;
  }
  EXPECT_EQ(VPCapabilities::ConvertPaperBins(5, 0x40000000, nullptr), -4);
}

TEST_F(ConvertTest, DefaultPaperFollowsTheCountry) {
  EXPECT_EQ(VPCapabilities::DefaultPaperSize(), 1);  // no value: Letter
  struct {
    const char16_t* country;
    // Letter is 1 and goes to the codes 0 to 2, 50 to 59 and 500 to 599; the others here get 9.
    // The cases sit on both sides of each limit, such as 49 and 50 or 599 and 600. 5990 shows that
    // a leading 5 alone does not decide.
    uint16_t paper;
  } const kCases[] = {{u"1", 1},  {u"55", 1},  {u"44", 9},  {u"599", 1}, {u"600", 9}, {u"0", 1},
                      {u"2", 1},  {u"3", 9},   {u"49", 9},  {u"50", 1},  {u"500", 1}, {u"5990", 9},
                      {u"59", 1}, {u"60", 9},  {u"499", 9}};
  for (const auto& c : kCases) {
    ASSERT_EQ(win::Registry::SetValue(u"HKEY_CURRENT_USER", u"Control Panel\\International", u"iCountry",
                                      win::RegValue::Text(c.country)),
              win::Status::Ok);
    EXPECT_EQ(VPCapabilities::DefaultPaperSize(), c.paper) << std::u16string(c.country).size();
  }
  // A value that is not text cannot be read: Letter.
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_CURRENT_USER", u"Control Panel\\International", u"iCountry",
                                    win::RegValue::Number(44)),
            win::Status::Ok);
  EXPECT_EQ(VPCapabilities::DefaultPaperSize(), 1);
}

}  // namespace
