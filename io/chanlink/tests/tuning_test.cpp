// The tuning values every process reads at attach from GFXDRV.INI, section
// CHANLINK: what a computer without the file gets, and what a written key
// changes.
#include <gtest/gtest.h>

#include <vector>

#include "io/chanlink/state.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/ini_file.h"

namespace {

using Tuning = chanlink::Tuning;

class TuningTest : public testing_support::RootTest {
 protected:
  // Every field set to a value no default has, then read.
  static Tuning Loaded() {
    Tuning t;
    for (uint32_t* v : Fields(t)) *v = 0xDEAD;
    chanlink::LoadIniValues(&t);
    return t;
  }
  static std::vector<uint32_t*> Fields(Tuning& t) {
    return {&t.busy_timeout, &t.not_busy_timeout, &t.inter_packet,  &t.min_poll,          &t.max_poll,
            &t.ping_interval, &t.to_host_size,    &t.to_peri_size,  &t.grant_fast_size,   &t.credit_timeout,
            &t.do_mem_copy,   &t.ppi_mutex_timeout, &t.force_poll, &t.resent_stream_packet};
  }
  static void Set(const char16_t* key, const char16_t* value) {
    win::ProfileSet(win::ProfilePath(u"GFXDRV.INI"), u"CHANLINK", key, value);
  }
};

TEST_F(TuningTest, WithoutTheFileEachKeyHasItsDefault) {
  Tuning t = Loaded();
  const std::vector<uint32_t> want = {2000, 1000, 150, 1000, 5000, 15, 1024, 4102, 32767, 5000, 1, 100, 0, 0};
  std::vector<uint32_t> got;
  for (uint32_t* v : Fields(t)) got.push_back(*v);
  EXPECT_EQ(got, want);
}

// A key's leading digits count (a sign too); a value without digits leaves
// the default.
TEST_F(TuningTest, AWrittenKeyIsReadAsItsLeadingNumber) {
  Set(u"MLC_INTER_PACKET_TIME_OUT", u" 40ms");
  Set(u"PingInterval", u"none");
  Set(u"MLC_FORCE_POLL", u"1");
  Set(u"TO_HOST_PACKET_SIZE", u"-2");
  const Tuning t = Loaded();
  EXPECT_EQ(t.inter_packet, 40u);
  EXPECT_EQ(t.ping_interval, 15u);
  EXPECT_EQ(t.force_poll, 1u);
  EXPECT_EQ(t.to_host_size, uint32_t(-2));
  EXPECT_EQ(t.busy_timeout, 2000u) << "keys not written keep theirs";
}

}  // namespace
