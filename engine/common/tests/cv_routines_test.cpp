/*
 * Exercises the CV routines for system questions, memory objects and resource tables, which answer
 * through the CS common services. The system tests steer the reported system with an override and
 * then end it. The memory tests take one object through allocate, lock, unlock and dispose, then
 * show that the dead handle is refused. The resource tests write a small resource file, load it as
 * a library and record that module, since a table load fails while no module is recorded.
 */
#include "engine/common/cv_routines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "comsvc/cs_system.h"
#include "comsvc/testing/os_version_switch.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/resource_file.h"
#include "platform/win/root.h"

namespace {

// Set only around a single call under test. The common services take a
// memory object's bytes through the nothrow array form; failing it reaches
// their out-of-memory answer without exhausting the heap.
bool g_fail_array_new = false;

}  // namespace

// Replaces the nothrow array form for the whole test program. With the flag down it forwards to
// the throwing form, so the ordinary array delete still matches. The catch is needed because an
// exception leaving a noexcept function would end the program.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_fail_array_new) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

TEST(CVSystemTest, AnswersFromThisMachine) {
  EXPECT_EQ(CVGetOSVersion(), kCVOSWinNT);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_TRUE(CVSystemArchitecture() == kArchPentium || CVSystemArchitecture() == kArchPentiumMMX);
  EXPECT_NE(CVHasFloatingPoint(), 0);
#else
  EXPECT_EQ(CVSystemArchitecture(), kArchNotIntel);
  EXPECT_EQ(CVHasFloatingPoint(), 0);
#endif
  EXPECT_NE(CVIsError(-1, nullptr), 0);
  EXPECT_NE(CVIsError(-1415, nullptr), 0);
  EXPECT_EQ(CVIsError(0, nullptr), 0);
  EXPECT_EQ(CVIsError(1000, nullptr), 0);
}

// The common services' answers 1 to 3 name the three systems; any other
// is a system the routines do not know.
TEST(CVSystemTest, SystemsByTheCommonServicesAnswer) {
  const struct {
    int32_t answer;
    TCVOS os;
  } kCases[] = {{1, kCVOSWin31}, {2, kCVOSWin95}, {3, kCVOSWinNT}, {4, kCVOSOther}, {7, kCVOSOther}, {-1, kCVOSOther}};
  for (const auto& c : kCases) {
    CSSetOSVersionForTest(c.answer);
    EXPECT_EQ(CVGetOSVersion(), c.os) << c.answer;
  }
  // The last case left -1 in force; setting 0 ends the override, which would otherwise leak into
  // tests that run later.
  CSSetOSVersionForTest(0);
  EXPECT_EQ(CVGetOSVersion(), kCVOSWinNT);
}

TEST(CVMemoryTest, ObjectLivesFromAllocToDispose) {
  CSMemObject object = nullptr;
  ASSERT_EQ(CVAllocMemory(64, &object, nullptr), 0);
  EXPECT_NE(CVValidateMemory(object, nullptr), 0);
  void* address = nullptr;
  ASSERT_EQ(CVLockMemory(object, &address, nullptr), 0);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(CSIsAllZeros(address, 64), 0);  // new memory is zero-filled
  const char text[] = "halftone";
  CVCopyMem(text, address, sizeof text, nullptr);
  EXPECT_STREQ(static_cast<char*>(address), "halftone");
  // Clearing 4 of the 8 letters removes "half", so the text from offset 4 on reads "tone".
  CVZeroMem(address, 4, nullptr);
  EXPECT_STREQ(static_cast<char*>(address) + 4, "tone");

  EXPECT_EQ(CVDisposeMemory(object, nullptr), kCVErrFailed);  // still locked
  EXPECT_EQ(CVUnlockMemory(object, nullptr), 0);
  EXPECT_EQ(CVDisposeMemory(object, nullptr), 0);
  // From here on the handle is stale on purpose: validate, lock, unlock and dispose must each
  // report it.
  EXPECT_EQ(CVValidateMemory(object, nullptr), 0);
  EXPECT_EQ(CVLockMemory(object, &address, nullptr), kCVErrFailed);
  EXPECT_EQ(CVUnlockMemory(object, nullptr), kCVErrFailed);
  EXPECT_EQ(CVDisposeMemory(object, nullptr), kCVErrFailed);
}

TEST(CVMemoryTest, OutOfMemoryHasItsOwnCode) {
  CSMemObject object = nullptr;
  g_fail_array_new = true;
  int32_t st = CVAllocMemory(64, &object, nullptr);
  // Lowered before the checks, so that the failure stays confined to the one call.
  g_fail_array_new = false;
  EXPECT_EQ(st, kCVErrNoMemory);
  EXPECT_EQ(object, nullptr);
}

// Tables come from the resource module of the library that recorded itself.
class CVResourceTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    win::ResourceWriter w;
    w.Add(kCVResourceType, 7, {1, 2, 3, 4, 5});
    w.Add(10, 8, {9});  // another type under another id
    std::vector<uint8_t> file = w.Build();
    ASSERT_TRUE(win::Ok(win::WriteFileAtomic(win::DriversDir() / "cvtables.res",
                                             std::string_view(reinterpret_cast<const char*>(file.data()), file.size()))));
    ASSERT_EQ(CSLoadLibrary(u"CVTABLES.DLL", &module_), 0);
  }
  void TearDown() override {
    // The recorded module is forgotten before its library is freed, so the routines are not left
    // holding a dead one.
    CVRecordModule(nullptr);
    CSFreeLibrary(module_);
    RootTest::TearDown();
  }
  CSModule module_ = nullptr;
};

TEST_F(CVResourceTest, LoadsTablesOfTheRecordedModuleOnly) {
  CVResource res = reinterpret_cast<CVResource>(&module_);  // must be cleared on failure
  EXPECT_EQ(CVLoadResource(nullptr, 7, &res), kCVErrFailed);  // nothing recorded yet
  EXPECT_EQ(res, nullptr);

  CVRecordModule(module_);
  ASSERT_EQ(CVLoadResource(nullptr, 7, &res), 0);
  const void* bytes = nullptr;
  ASSERT_EQ(CVLockResource(res, &bytes), 0);
  EXPECT_EQ(CSSizeofResource(module_, res), 5u);
  EXPECT_EQ(std::memcmp(bytes, "\1\2\3\4\5", 5), 0);
  EXPECT_EQ(CVUnlockResource(), 0);
  EXPECT_EQ(CVValidateResource(), 0);
  EXPECT_EQ(CVDisposeResource(res), 0);

  // Id 8 exists but under type 10, and 99 does not exist at all; both must fail and clear the
  // non-null start value.
  for (uint32_t missing : {8u, 99u}) {
    res = reinterpret_cast<CVResource>(&module_);
    EXPECT_EQ(CVLoadResource(nullptr, missing, &res), kCVErrFailed) << missing;
    EXPECT_EQ(res, nullptr) << missing;
  }
  EXPECT_EQ(CVLockResource(nullptr, &bytes), kCVErrFailed);
  // The pointer still held the address of table 7, so null here shows that the failed lock cleared
  // it.
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(CVLoadResource(nullptr, 7, nullptr), kCVErrFailed);
}

}  // namespace
