// The build-time check of the capability files: the built files pass, and a
// file that offers what its halftoning product has no tables for is refused
// for exactly those combinations, by the check and by its program.
#include "models/modcap_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ht_module.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/process.h"

namespace {

class ModcapCheck : public testing_support::RootTest {
 protected:
  static int Run(const char* program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::unique_ptr<win::Process> proc;
    EXPECT_EQ(win::Process::Start(program, argv, &proc), win::Status::Ok) << program;
    return proc ? proc->Wait(120000).value_or(-1) : -1;
  }
  std::string Shipped(int n) const { return (root() / "drivers" / ("MODCAP" + std::to_string(n) + ".CVC")).string(); }
  // The test source compiled into a capability file of the test's root.
  std::string WithoutTables() {
    const std::string out = (root() / "NOTABLES.CVC").string();
    EXPECT_EQ(Run(MODCAPC_PATH, {MODCAP_TEST_DATA "/offers_without_tables.json", out}), 0);
    return out;
  }
};

TEST_F(ModcapCheck, ShippedFilesHalftoneEverythingTheyOffer) {
  HTModule ht;
  ASSERT_EQ(ht.state(), HTModule::kReady);
  ASSERT_EQ(ht.StartJob(nullptr), 0);
  for (int n = 1; n <= 5; ++n) {
    std::vector<modcap::Refusal> refusals;
    std::string error;
    ASSERT_TRUE(modcap::CheckFile(Shipped(n), ht, &refusals, &error)) << n << ": " << error;
    for (const modcap::Refusal& r : refusals) ADD_FAILURE() << "MODCAP" << n << ": " << modcap::Describe(r);
  }
  ht.EndJob(nullptr);
}

TEST_F(ModcapCheck, MediaWithoutTablesAreRefused) {
  const std::string file = WithoutTables();
  HTModule ht;
  ASSERT_EQ(ht.state(), HTModule::kReady);
  ASSERT_EQ(ht.StartJob(nullptr), 0);
  std::vector<modcap::Refusal> refusals;
  std::string error;
  ASSERT_TRUE(modcap::CheckFile(file, ht, &refusals, &error)) << error;
  ht.EndJob(nullptr);
  // Draft on the coated media, and photo paper at every quality (draft
  // falls back to best there), in colour; black-only pages are not
  // halftoned.
  std::set<std::tuple<uint16_t, uint16_t>> refused;
  for (const modcap::Refusal& r : refusals) {
    EXPECT_EQ(r.status, -1400) << modcap::Describe(r);
    EXPECT_NE(r.pen, 20) << modcap::Describe(r);
    refused.emplace(r.media, r.quality);
  }
  const std::set<std::tuple<uint16_t, uint16_t>> expected = {{0x0001, 2}, {0x4409, 0}, {0x4409, 1}, {0x4409, 2}};
  EXPECT_EQ(refused, expected);
  EXPECT_EQ(refusals.size(), expected.size() * 3 * 2);  // content 10-12, pen sets 21 and 22
}

TEST_F(ModcapCheck, ProgramAnswersByItsExitStatus) {
  const std::string drivers = (root() / "drivers").string();
  EXPECT_EQ(Run(MODCAP_CHECK_PATH, {"--drivers", drivers, Shipped(5)}), 0);
  EXPECT_EQ(Run(MODCAP_CHECK_PATH, {"--drivers", drivers, Shipped(5), WithoutTables()}), 1);
  EXPECT_EQ(Run(MODCAP_CHECK_PATH, {"--drivers", drivers, (root() / "MISSING.CVC").string()}), 2);
  EXPECT_EQ(Run(MODCAP_CHECK_PATH, {"--help"}), 0);
  EXPECT_EQ(Run(MODCAP_CHECK_PATH, {"--colour", Shipped(1)}), 2);
}

}  // namespace
