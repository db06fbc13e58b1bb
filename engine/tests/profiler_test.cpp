/*
 * Checks the call counters and short-circuit switches of the drawing profiler, and the table that
 * maps media words to classes. The switches come from the store and are kept for the process once
 * read, so a test must store them before its first query. The counters belong to the caller, who
 * passes the same array to each call.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "comsvc/cis_store.h"
#include "engine/ddi_profiler.h"
#include "engine/media_class.h"
#include "platform/testing/root_fixture.h"

namespace {

// Forgets the settings on both sides of a test, so that neither values read earlier in the process
// nor those of this test reach another one.
class Profiler : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    DDIProfiler::ForgetSettings();
  }
  void TearDown() override {
    DDIProfiler::ForgetSettings();
    RootTest::TearDown();
  }
  // Has an effect on the profiler only until the settings have been read.
  static void Set(const char16_t* name, uint16_t value) {
    CISErr err = 0;
    CrossInstanceStore(&err, u"DDI Profiler", kCISMain).StoreWord(name, value);
  }
};

// LineTo is kind 13 and KMTextOut kind 15. The value 7 shows that a switch need not be exactly 1
// to count as on.
TEST_F(Profiler, CountsAndShortCircuitsByKind) {
  Set(u"LineTo", 1);
  Set(u"StretchDIB", 0);
  Set(u"KMTextOut", 7);
  uint32_t counters[16];
  // Filled with 99 so that the zeros after Init must be its own work.
  std::fill(std::begin(counters), std::end(counters), 99u);
  DDIProfiler::Init(counters);
  for (uint32_t c : counters) EXPECT_EQ(c, 0u);

  EXPECT_EQ(DDIProfiler::SCFunc(13), 1);
  EXPECT_EQ(DDIProfiler::SCFunc(15), 1);
  EXPECT_EQ(DDIProfiler::SCFunc(0), 0);
  EXPECT_EQ(DDIProfiler::SCFunc(13 + 32), 1);  // the kind counts modulo 32
  for (uint32_t kind = 0; kind < 16; ++kind) EXPECT_EQ(DDIProfiler::SCFunc(kind), kind == 13 || kind == 15) << kind;
  EXPECT_EQ(std::u16string(DDIProfiler::KindName(13)), u"LineTo");
  EXPECT_EQ(DDIProfiler::KindName(16), nullptr);

  for (int i = 0; i < 5; ++i) EXPECT_EQ(DDIProfiler::IncrementCount(13, counters), uint32_t(i + 1));
  DDIProfiler::IncrementCount(2, counters);
  char16_t text[80];
  EXPECT_EQ(std::u16string(DDIProfiler::GetResultString(13, counters, text, 80)), u"LineTo=5(SC)");
  EXPECT_EQ(std::u16string(DDIProfiler::GetResultString(2, counters, text, 80)), u"Outp_Rect=1");
  // A kind that was never counted gives an empty text, and so does one past the last kind, 15.
  EXPECT_EQ(std::u16string(DDIProfiler::GetResultString(3, counters, text, 80)), u"");
  EXPECT_EQ(std::u16string(DDIProfiler::GetResultString(16, counters, text, 80)), u"");
  // Room for 8 holds 7 characters and the terminator, so the full "LineTo=5(SC)" is cut after the
  // equals sign.
  EXPECT_EQ(std::u16string(DDIProfiler::GetResultString(13, counters, text, 8)), u"LineTo=");

  // The count stops at its highest value: one step reaches 0xFFFFFFFF, and the next stays there
  // instead of wrapping to 0.
  counters[4] = 0xFFFFFFFE;
  EXPECT_EQ(DDIProfiler::IncrementCount(4, counters), 0xFFFFFFFFu);
  EXPECT_EQ(DDIProfiler::IncrementCount(4, counters), 0xFFFFFFFFu);
  EXPECT_EQ(std::u16string(DDIProfiler::GetResultString(4, counters, text, 80)), u"Outp_WLine=4294967295");
  EXPECT_EQ(DDIProfiler::IncrementCount(16, counters), 0u);
}

// Job threads start together; the settings are read once, and every
// thread sees them whole.
TEST_F(Profiler, SettingsAreReadOnceAcrossThreads) {
  Set(u"Paint", 1);
  std::vector<std::thread> jobs;
  std::vector<int32_t> seen(8, -1);
  // Each thread writes its own element, and the results are read only after all joins, so the
  // vector needs no lock.
  for (size_t i = 0; i < seen.size(); ++i) jobs.emplace_back([&seen, i] { seen[i] = DDIProfiler::SCFunc(12); });
  for (auto& t : jobs) t.join();
  for (int32_t s : seen) EXPECT_EQ(s, 1);
  Set(u"Paint", 0);  // read once per process: a later change is not seen
  EXPECT_EQ(DDIProfiler::SCFunc(12), 1);
}

// The high byte alone does not decide: 0x1002, 0x1004 and 0x1006 give 4, 5 and 8. A word that is
// not known succeeds with class 0, so callers must look at the class and not just the status.
TEST(MediaClass, MediaWordsMapToTheirClasses) {
  const std::pair<uint16_t, uint32_t> cases[] = {
      {0x0001, 2}, {0x000E, 2}, {0x040F, 2}, {0x1002, 4}, {0x300C, 4}, {0x1004, 5}, {0x1105, 5},
      {0x1207, 5}, {0x1308, 5}, {0xD00D, 6}, {0xF003, 6}, {0x4409, 7}, {0x1006, 8}, {0x400A, 8},
      {0x2C0B, 0}, {0x0000, 0}, {0xFFFF, 0},
  };
  for (const auto& [media, cls] : cases) {
    uint32_t got = 99;
    EXPECT_EQ(CCMapMedia(media, &got), 0);
    EXPECT_EQ(got, cls) << std::hex << media;
  }
  EXPECT_EQ(CCMapMedia(1, nullptr), -4);
}

}  // namespace
