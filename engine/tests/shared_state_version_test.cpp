// The printer state that the jobs and status monitors of a root share is
// one build's: a table another build made (another version, so another
// layout) is never read as this build's, which makes its own beside it; a
// table of this build's name whose header names another version is
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/shared_printer_state.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/shared_memory.h"

namespace {

constexpr size_t kTableBytes = sizeof(SharedPrinterHeader) + SharedPrinterTable::kSlots * sizeof(SharedPrinterSlot);

class SharedStateVersion : public testing_support::RootTest {};

TEST_F(SharedStateVersion, AnotherBuildsTableIsNeverReadAndThisBuildMakesItsOwn) {
  EXPECT_EQ(SharedPrinterTable::Name(), u"CVK4vpState-v3");
  // Tables of earlier builds, held by their processes, full of their data.
  std::vector<std::unique_ptr<win::SharedMemory>> others;
  for (const char16_t* name : {u"CVK4vpState", u"CVK4vpState-v2"}) {
    others.push_back(win::SharedMemory::Open(name, kTableBytes, nullptr,
                                             [](void* data, size_t size) { std::memset(data, 0xA5, size); }));
    ASSERT_NE(others.back(), nullptr);
  }
  std::unique_ptr<SharedPrinterTable> table = SharedPrinterTable::Open();
  ASSERT_NE(table, nullptr);
  SharedPrinterSlot* slot = table->Attach(u"CV BREVANT B87 PRINTER|LPT1:", u"Desk|LPT1:");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->jobPid, 0u);
  EXPECT_EQ(slot->jobOpen, 0u);
  EXPECT_EQ(slot->printerHeard, 0u) << "nothing of another build's table is read as heard";
  EXPECT_EQ(slot->headType, 0u);
  slot->printerHeard = 1;
  for (const auto& other : others) {
    const auto* bytes = static_cast<const unsigned char*>(other->data());
    bool untouched = true;
    for (size_t i = 0; i < kTableBytes; ++i) untouched = untouched && bytes[i] == 0xA5;
    EXPECT_TRUE(untouched) << "another build's table is left as it is";
  }
  table.reset();

  // This build's name, with another version in its header: refused.
  std::unique_ptr<win::SharedMemory> odd =
      win::SharedMemory::Open(SharedPrinterTable::Name(), kTableBytes, nullptr, [](void* data, size_t) {
        static_cast<SharedPrinterHeader*>(data)->version = SharedPrinterTable::kVersion + 1;
      });
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(SharedPrinterTable::Open(), nullptr);
}

}  // namespace
