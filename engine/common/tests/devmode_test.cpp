/*
 * Checks the default device-mode record byte by byte, and the validity checks that read it. A
 * table of offsets and values is turned into the expected bytes. The byte comparisons fill the
 * record with a known byte before the call, so a write outside the listed fields shows up as well
 * as a wrong value. The user's country, set before the record is filled in, decides between the A4
 * and Letter columns.
 */
#include "engine/common/devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/win/locale.h"
#include "platform/win/text.h"

namespace {

using testing_support::RootTest;

// The defaults as (offset, width in bytes, metric value, Letter value).
struct Field {
  uint32_t offset, width;
  int64_t metric, letter;
};
// Offsets not listed must stay untouched, such as bytes 796 and 797. Values are stored low byte
// first: 2969 at offset 80 is 0x0B99, so byte 80 is 0x99 and byte 81 is 0x0B.
const Field kDefaults[] = {
    {64, 2, 0x401, 0x401},
    {66, 2, 0x4003, 0x4003},
    {68, 2, 220, 220},
    {70, 2, 1154, 1154},
    {72, 4, 0x1E00FF0F, 0x1E00FF0F},
    {76, 2, 1, 1},
    {78, 2, 9, 1},
    {80, 2, 2969, 2794},
    {82, 2, 2099, 2159},
    {84, 2, 100, 100},
    {86, 2, 1, 1},
    {88, 2, 0, 0},
    {90, 2, -1, -1},
    {92, 2, 2, 2},
    {94, 2, 1, 1},
    {96, 2, -1, -1},
    {98, 2, 3, 3},
    {100, 2, 0, 0},
    {188, 4, 1, 1},
    {192, 4, 3, 3},
    {196, 4, 1, 1},
    {200, 4, 1, 1},
    {220, 4, 0x02123859, 0x02123859},
    {224, 2, 0, 1},
    {226, 2, 1, 1},
    {228, 2, 3072, 3072},
    {230, 2, 0, 0},
    {232, 2, 0, 0},
    {234, 2, 2, 2},
    {236, 4, 2, 2},
    {240, 4, 0, 0},
    {244, 4, 0, 0},
    {248, 2, 0, 0},
    {250, 2, -1, -1},
    {252, 2, -1, -1},
    {254, 2, 203, 203},
    {256, 2, 281, 265},
    {258, 2, 2400, 2400},
    {260, 2, 3321, 3138},
    {262, 2, 2480, 2550},
    {264, 2, 3507, 3300},
    {266, 2, 39, 75},
    {268, 2, 12, 12},
    {270, 2, 2478, 2550},
    {272, 2, 3507, 3300},
    {274, 4, 1, 1},
    {790, 2, 0, 0},
    {792, 2, 2, 2},
    {794, 2, 1, 1},
    {798, 2, 8, 3},
    {800, 4, 0, 0},
    {828, 2, 15, 15},
    {830, 4, -1, -1},
    {834, 2, 0, 0},
    {1354, 4, 0, 0},
    {1358, 4, 0, 0},
    {1362, 2, 300, 300},
    {1364, 2, 300, 300},
    {1366, 4, 0, 0},
    {1370, 4, 0x02123859, 0x02123859},
};

constexpr uint8_t kFill = 0xAA;

// What FillDefaultDevMode must leave in a record filled with kFill.
std::vector<uint8_t> Expected(bool metric, const std::u16string& device_name) {
  std::vector<uint8_t> b(kDevModeSize, kFill);
  for (const Field& f : kDefaults) {
    const int64_t v = metric ? f.metric : f.letter;
    // Shifting the 64-bit value works for negative defaults too: -1 gives 0xFF in each byte of the
    // field.
    for (uint32_t i = 0; i < f.width; ++i) b[f.offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // The device name field: the name, then zeros to its end.
  for (uint32_t i = 0; i < 32; ++i) {
    // The name passed in must have at most 31 characters, or no closing zero would be left in the
    // 32 units.
    const char16_t c = i < device_name.size() ? device_name[i] : 0;
    b[2 * i] = static_cast<uint8_t>(c);
    b[2 * i + 1] = static_cast<uint8_t>(c >> 8);
  }
  return b;
}

// Takes the whole record, unwritten bytes included, which is why the comparing tests preset it
// with memset.
std::vector<uint8_t> Bytes(const DRIVERDEVMODE& dm) {
  const auto* p = reinterpret_cast<const uint8_t*>(&dm);
  return std::vector<uint8_t>(p, p + sizeof dm);
}

class DevMode : public RootTest {};

TEST_F(DevMode, DefaultsByteForByteMetricAndLetter) {
  for (bool metric : {true, false}) {
    ASSERT_TRUE(win::Ok(win::SetUserCountry(metric ? u"49" : u"1")));
    DRIVERDEVMODE dm;
    std::memset(&dm, kFill, sizeof dm);
    FillDefaultDevMode(&dm, u"Office", 0);
    EXPECT_EQ(Bytes(dm), Expected(metric, u"Office")) << (metric ? "A4" : "Letter");
    EXPECT_TRUE(IsDevModeValid(&dm));
  }
}

TEST_F(DevMode, LongNameIsCutToThirtyOneCharactersAndNullNameLeavesTheField) {
  ASSERT_TRUE(win::Ok(win::SetUserCountry(u"49")));
  const std::u16string forty = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ(forty.size(), 40u);
  DRIVERDEVMODE dm;
  std::memset(&dm, kFill, sizeof dm);
  FillDefaultDevMode(&dm, forty.c_str(), 0);
  // Reading the field as a string needs its closing zero: 31 characters and the zero fill the 32
  // units, so the name ends at "u".
  EXPECT_EQ(std::u16string(dm.dmPublic.dmDeviceName), forty.substr(0, 31));
  EXPECT_EQ(Bytes(dm), Expected(true, forty.substr(0, 31)));

  std::memset(&dm, kFill, sizeof dm);
  FillDefaultDevMode(&dm, nullptr, 0);
  std::vector<uint8_t> want = Expected(true, u"");
  // Expected writes 64 zero bytes for an empty name, but a null name leaves the field as it was,
  // so the fill byte is put back here.
  std::memset(want.data(), kFill, 64);
  EXPECT_EQ(Bytes(dm), want);
  FillDefaultDevMode(nullptr, u"x", 0);  // nothing happens
}

TEST_F(DevMode, EachCheckFailsOnItsOwnBrokenField) {
  ASSERT_TRUE(win::Ok(win::SetUserCountry(u"1")));
  struct Case {
    uint32_t offset;
    bool public_ok, private_ok;
  } cases[] = {
      {66, false, true},    // driver version
      {68, false, true},    // public size
      {70, true, false},    // private size
      {220, true, false},   // first signature
      {1370, true, false},  // last signature
      {1000, true, true},   // a byte no check reads
  };
  for (const Case& c : cases) {
    DRIVERDEVMODE dm{};
    FillDefaultDevMode(&dm, u"P", 0);
    // Flipping the lowest bit is enough to break a field: the public size 220 becomes 221. The
    // record is built anew for each case, so a broken field does not carry over.
    reinterpret_cast<uint8_t*>(&dm)[c.offset] ^= 0x01;
    EXPECT_EQ(IsDevModePublicValid(&dm), c.public_ok) << c.offset;
    EXPECT_EQ(IsDevModePrivateValid(&dm), c.private_ok) << c.offset;
    EXPECT_EQ(IsDevModeValid(&dm), c.public_ok && c.private_ok) << c.offset;
  }
  EXPECT_FALSE(IsDevModePublicValid(nullptr));
  EXPECT_FALSE(IsDevModePrivateValid(nullptr));
  EXPECT_FALSE(IsDevModeValid(nullptr));
}

// The list probes the edges: 50, 59, 500 and 599 are not metric, while 60 and 600 are. Empty text
// and a non-number count as metric.
TEST_F(DevMode, MetricCountryByCountryCode) {
  struct Case {
    const char16_t* code;
    bool metric;
  } cases[] = {{u"1", false},   {u"2", false},   {u"52", false}, {u"50", false}, {u"59", false},
               {u"500", false}, {u"599", false}, {u"49", true},  {u"600", true}, {u"3", true},
               {u"60", true},   {u"0", true},    {u"", true},    {u"x", true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(win::Ok(win::SetUserCountry(c.code)));
    EXPECT_EQ(IsMetricCountry(), c.metric) << win::ToUtf8(c.code);
  }
  // A setting that cannot be read gives the opposite answer to an empty one: not metric.
  ASSERT_TRUE(win::Ok(win::SetUserCountryUnreadable()));
  EXPECT_FALSE(IsMetricCountry());
}

}  // namespace
