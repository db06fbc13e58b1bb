/*
 * Checks what a logged internal error leaves behind and which error code a status turns into. The
 * logging test calls TlxLogInternalError, then opens the cross-instance store named Common and
 * reads the status, line number and file name back from it. The table test passes statuses
 * straight to TlxErrorCodeOfStatus and needs neither fixture nor store.
 */
#include "monitor/tlx_error.h"

#include <gtest/gtest.h>

#include "comsvc/cis_store.h"
#include "platform/testing/root_fixture.h"

namespace {

using TlxErrorTest = testing_support::RootTest;

TEST_F(TlxErrorTest, LogWritesStatusLineAndFileNameIntoCommon) {
  // The stored name is what follows the last backslash, slash or colon, so a:b\c/d becomes d. A
  // name with none of them is stored whole, and null becomes an empty string.
  struct {
    const char16_t* given;
    const char16_t* stored;
  } const kNames[] = {
      {u"C:\\src\\engine\\vp.cpp", u"vp.cpp"}, {u"../stsdproc.cpp", u"stsdproc.cpp"}, {u"a:b\\c/d", u"d"},
      {u"dev_cont", u"dev_cont"},             {u"D:name", u"name"},                  {nullptr, u""},
  };
  int32_t status = -1;
  for (const auto& n : kNames) {
    EXPECT_EQ(TlxLogInternalError(status, n.given, uint16_t(60000 - status)), 0);
    CISErr err = 0;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(int32_t(common.RetrieveDWord(u"ErrorGlobalReturn")), status);
    EXPECT_EQ(common.RetrieveWord(u"ErrorLineNumber"), uint16_t(60000 - status));
    char16_t file[64] = {};
    ASSERT_EQ(common.RetrieveStr(u"ErrorSourceFile", file, 64), 0);
    EXPECT_EQ(std::u16string(file), n.stored);
    // A new status and line in each round (-1 with 60001, -101 with 60101, up to 60501) keep
    // values left by the round before from passing.
    status -= 100;
  }
}

// Sign and exact value both matter: 2300 gives 0 while -2300 gives 0x11000041, and -2302 and -2303
// get different codes.
TEST(TlxStatusTable, StatusesMapToTheirErrorCodes) {
  struct {
    int32_t status;
    uint32_t code;
  } const kCases[] = {
      {0, 0},               {-6, 0},               {-7, 0},               {-9, 0},
      {2300, 0},            {-2700, 0},            {-2103, 0},            {-2100, 0},
      {-1804, 0},           {-1105, 0},            {-1114, 0},            {-1100, 0},
      {-1103, 0x11000040},  {-4, 0x11000040},      {-42, 0x11000040},     {1000, 0x11000040},
      {-5, 0x11000040},     {-2303, 0x11000040},   {-1, 0x11000040},      {-805, 0x11000041},
      {-804, 0x11000041},   {-8, 0x11000041},      {-2300, 0x11000041},   {-2105, 0x11000043},
      {-15, 0x11000042},    {-900, 0x11000042},    {-701, 0x11000010},    {-702, 0x11000010},
      {-3, 0x10000000},     {-1612, 0x10000000},   {-10, 0x14006747},     {-12, 0x14006747},
      {-515, 0x14006747},   {-1613, 0x14006747},   {-516, 0x14007A48},    {-526, 0x14007A48},
      {-504, 0x14007A48},   {-500, 0x14007A48},    {-503, 0x12000001},    {-1700, 0x12000001},
      {-2302, 0x12000001},  {-527, 0x11000040},    {-11, 0x14006747},     {-13, 0x10000000},
  };
  for (const auto& c : kCases) EXPECT_EQ(TlxErrorCodeOfStatus(c.status), c.code) << c.status;
}

}  // namespace
