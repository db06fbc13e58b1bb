// The utility library's failure codes and record marks are read by other
// deliverables and by stored files, so they are checked here as literal
// numbers rather than through the names the code gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/common/cv_routines.h"
#include "engine/common/image_file.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/common/tests/printer_fixture.h"

namespace {

class PinnedUtilStatus : public prncommon_test::PrinterTest {};

TEST_F(PinnedUtilStatus, EachFailureAnswersItsNumber) {
  AddPrinter(u"Plain", u"LPT1:");
  int32_t st = 0;
  DriverSettings closed(&st, u"no]section");
  PerPrinter plain(&st, nullptr, u"Plain");
  ASSERT_EQ(st, 0);
  std::vector<uint8_t> buf(1374);
  uint16_t size = 0;
  const struct {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"write to a store that did not open", closed.StoreWord(u"K", 1), -740},
      {"device mode into no buffer", plain.GetData(PerPrinter::kDevMode, nullptr, 1374, &size), -741},
      {"device mode of another kind", plain.GetData(PerPrinter::kPort, buf.data(), 1374, &size), -743},
      {"device mode into a short buffer", plain.GetData(PerPrinter::kDevMode, buf.data(), 1373, &size), -744},
      {"status monitor's INI word", WriteWatcherIniWord(u"LPT1:", u"Bad]Name", u"CableTest", 2), -2526},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The halftoning module passes this code on to its callers unchanged.
TEST(PinnedCVStatus, EveryRoutineFailsWithOneNumber) {
  const void* address = nullptr;
  const struct {
    const char* what;
    int32_t got;
  } cases[] = {
      {"resource into no handle", CVLoadResource(nullptr, 7, nullptr)},
      {"lock of no resource", CVLockResource(nullptr, &address)},
      {"lock into no address", CVLockResource(nullptr, nullptr)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, -1415) << c.what;
}

// Image files name their kind of picture by these numbers: each known kind
// brings its own planes when none are given.
TEST(PinnedImageTypes, EachTypeBringsItsPlanes) {
  const struct {
    uint32_t type;
    std::vector<uint32_t> kinds;
  } cases[] = {
      {1, {kIppBlack}},
      {2, {kIppRed, kIppGreen, kIppBlue}},
      {3, {kIppCyan, kIppMagenta, kIppYellow}},
      {4, {kIppBlack, kIppCyan, kIppMagenta, kIppYellow}},
      {5, {kIppIndex}},
  };
  for (const auto& c : cases) {
    ImageFileRef ref;
    ASSERT_TRUE(ref.Create(10, 4, kIppPackedRows, c.type, 99, {}, {}, 0, {})) << c.type;
    ASSERT_EQ(ref.get()->planes().size(), c.kinds.size()) << c.type;
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(ref.get()->planes()[i].colorKind, c.kinds[i]) << c.type;
  }
  // Any other type needs its planes given.
  for (uint32_t type : {0u, 6u}) {
    ImageFileRef ref;
    EXPECT_FALSE(ref.Create(10, 4, kIppPackedRows, type, 2, {}, {}, 0, {})) << type;
  }
}

}  // namespace
