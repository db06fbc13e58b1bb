// Security attributes of the named objects, privileges and the fault filter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/common/security.h"
#include "io/common/trace.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/last_error.h"

namespace {

using testing_support::RootTest;

TEST_F(RootTest, NamedObjectsArePrivateToTheUser) {
  io::SecurityAttributes sa;
  io::SecurityDescriptor sd;
  ASSERT_EQ(io::MakeSharedObjectSecurity(&sa, &sd), 1);
  EXPECT_EQ(sa.length, sizeof(io::SecurityAttributes));
  EXPECT_EQ(sa.descriptor, &sd);
  EXPECT_EQ(sa.inherit_handles, 1);
  EXPECT_EQ(sd.owner_uid, ::geteuid());
  EXPECT_EQ(sd.file_mode, 0600u);
  EXPECT_EQ(sd.folder_mode, 0700u);
}

TEST_F(RootTest, ARootOthersCouldChangeMakesNoAttributesAndIsReported) {
  // This test names no LogFile, so after this reload the report goes to standard error, where the
  // capture below finds it.
  io::ReadDebugSettings("VCM");
  ASSERT_EQ(::chmod(root().c_str(), 0777), 0);
  io::SecurityAttributes sa;
  io::SecurityDescriptor sd;
  testing::internal::CaptureStderr();
  EXPECT_EQ(io::MakeSharedObjectSecurity(&sa, &sd), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  // The blank after the 5 keeps a longer code such as 50 from matching.
  EXPECT_NE(said.find("error==5 "), std::string::npos) << said;
  EXPECT_NE(said.find("message==Access is denied."), std::string::npos) << said;
  ::chmod(root().c_str(), 0700);
  // The root is private again, so the null argument alone causes this failure; the capture only
  // keeps its report out of the test's output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(io::MakeSharedObjectSecurity(nullptr, &sd), 0);
  testing::internal::GetCapturedStderr();
  // The code set before the report must still be there after it, so writing the trace line may not
  // disturb the last error.
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
}

TEST(Privileges, NothingIsRaised) {
  io::PrivilegeState previous;
  // Starts from a nonzero byte to show that the call clears the state even though it fails.
  previous.bytes[0] = 9;
  EXPECT_EQ(io::EnablePrivilege("SeDebugPrivilege", &previous), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorPrivilegeNotHeld);
  EXPECT_EQ(previous.bytes[0], 0);
  EXPECT_EQ(io::OpenOwnProcessToken(), nullptr);
}

TEST(IsHandledFault, AnAccessFaultAndAnInvalidHandleOnly) {
  EXPECT_NE(io::IsHandledFault(0xC0000005), 0);
  EXPECT_NE(io::IsHandledFault(0xC0000008), 0);
  EXPECT_EQ(io::IsHandledFault(0xC0000094), 0);  // a division by zero goes on
  EXPECT_EQ(io::IsHandledFault(0), 0);
}

}  // namespace
