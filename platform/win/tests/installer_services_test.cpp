// What the installer asks of the platform: the copy call for compressed
// files, modules from a folder of a drive, security identifiers and the
// system's language and version.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "platform/testing/root_fixture.h"
#include "platform/win/drives.h"
#include "platform/win/file_util.h"
#include "platform/win/module.h"
#include "platform/win/security.h"
#include "platform/win/setup_copy.h"
#include "platform/win/system_info.h"

namespace {

namespace fs = std::filesystem;

class InstallerServicesTest : public testing_support::RootTest {};

// Covers both forms of a source file, then a missing, a corrupt and a truncated one. The copies
// ask for the plain name throughout; the compressed form has "_" as its last character, so
// "PACKED.TXT" is found as "PACKED.TX_".
TEST_F(InstallerServicesTest, CopyTakesThePlainFileOrDecompressesItsCompressedForm) {
  const fs::path dir = win::DrivePath("D:\\MEDIUM");
  fs::create_directories(dir);
  std::ofstream(dir / "PLAIN.TXT") << "plain";
  gzFile gz = gzopen((dir / "PACKED.TX_").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, "packed", 6);
  gzclose(gz);
  // zlib's gzread passes data without a gzip header through unchanged, so a copy that relied on it
  // alone would accept this file.
  std::ofstream(dir / "BROKEN.TX_") << "this is no gzip data";
  std::string cut;
  {
    auto whole = win::ReadFile(dir / "PACKED.TX_");
    ASSERT_TRUE(whole);
    // A gzip file ends in eight bytes of checksum and length. Cutting six leaves the compressed
    // data whole, so only a check of that ending can tell.
    cut = whole->substr(0, whole->size() - 6);
  }
  std::ofstream(dir / "SHORT.TX_", std::ios::binary) << cut;

  const fs::path out = win::DrivePath("C:\\OUT");
  fs::create_directories(out);
  EXPECT_EQ(win::SetupDecompressOrCopyFile(dir / "PLAIN.TXT", out / "PLAIN.TXT"), win::Status::Ok);
  EXPECT_EQ(*win::ReadFile(out / "PLAIN.TXT"), "plain");
  EXPECT_EQ(win::SetupDecompressOrCopyFile(dir / "PACKED.TXT", out / "PACKED.TXT"), win::Status::Ok);
  EXPECT_EQ(*win::ReadFile(out / "PACKED.TXT"), "packed");
  EXPECT_EQ(win::SetupDecompressOrCopyFile(dir / "NONE.TXT", out / "NONE.TXT"), win::Status::NotFound);
  EXPECT_EQ(win::SetupDecompressOrCopyFile(dir / "BROKEN.TXT", out / "BROKEN.TXT"), win::Status::BadFormat);
  EXPECT_EQ(win::SetupDecompressOrCopyFile(dir / "SHORT.TXT", out / "SHORT.TXT"), win::Status::BadFormat);
  // A failed copy must leave no target behind, not even a partial one.
  EXPECT_FALSE(fs::exists(out / "BROKEN.TXT"));
  EXPECT_FALSE(fs::exists(out / "SHORT.TXT"));
}

TEST_F(InstallerServicesTest, ModulesComeFromFoldersOfTheRootsDrivesOnly) {
  const fs::path inside = win::DrivePath("C:\\LIBS");
  fs::create_directories(inside);
  // Stored in upper case and loaded below in lower case: module names match whatever their case.
  fs::copy_file(testing_support::TestBinDir() / "libplatform_testmod.so", inside / "TESTMOD.DLL");
  win::Module* m = nullptr;
  ASSERT_EQ(win::Module::LoadFrom(inside, u"testmod.dll", &m), win::Status::Ok);
  win::Module::Free(m);
  // A sibling whose path starts with the root's own path as text, so comparing plain string
  // prefixes would wrongly take it for a folder inside.
  const fs::path outside = root().parent_path() / (root().filename().string() + "-outside");
  fs::create_directories(outside);
  fs::copy_file(inside / "TESTMOD.DLL", outside / "TESTMOD.DLL");
  EXPECT_EQ(win::Module::LoadFrom(outside, u"TESTMOD.DLL", &m), win::Status::Refused);
  // Three steps up from the folder lead to the root itself, which is above the drives and so
  // refused too.
  EXPECT_EQ(win::Module::LoadFrom(inside / ".." / ".." / "..", u"TESTMOD.DLL", &m), win::Status::Refused);
  // The module's name may not carry a path, even from an accepted folder.
  EXPECT_EQ(win::Module::LoadFrom(inside, u"..\\TESTMOD.DLL", &m), win::Status::NotFound);
  fs::remove_all(outside);
}

TEST_F(InstallerServicesTest, SecurityIdentifiersAndTheUsersGroups) {
  win::Sid sid;
  ASSERT_TRUE(win::Sid::Parse("S-1-5-32-544", &sid));
  // The text's parts are revision 1, authority 5, then the subauthorities 32 and 544, which
  // together name the built-in Administrators group.
  EXPECT_EQ(sid, (win::Sid{win::kNtAuthority, {32, 544}}));
  EXPECT_EQ(sid.Text(), "S-1-5-32-544");
  // In turn: nothing at all, no authority, a trailing dash, another revision, an empty part, a
  // number beyond 32 bits and a wrong first letter.
  for (const char* bad : {"", "S-1-", "S-1-5-", "S-2-5-32", "S-1-5--32", "S-1-5-32-99999999999", "X-1-5"})
    EXPECT_FALSE(win::Sid::Parse(bad, &sid)) << bad;

  std::unique_ptr<win::AccessToken> token;
  EXPECT_EQ(win::AccessToken::OpenThread(&token), win::kErrorNoToken);
  // Opens a new token at each call, so each check sees the groups as they stand after the latest
  // change.
  auto admin = [] {
    std::unique_ptr<win::AccessToken> t;
    EXPECT_EQ(win::AccessToken::OpenProcess(&t), 0u);
    for (const win::Sid& g : t->groups())
      if (g == win::Sid{win::kNtAuthority, {32, 544}}) return true;
    return false;
  };
  // In a fresh root the user starts out as an administrator.
  EXPECT_TRUE(admin());
  ASSERT_EQ(win::SetUserAdministrator(false), win::Status::Ok);
  EXPECT_FALSE(admin());
  ASSERT_EQ(win::SetUserAdministrator(true), win::Status::Ok);
  EXPECT_TRUE(admin());
}

TEST_F(InstallerServicesTest, SystemLanguageAndVersion) {
  EXPECT_EQ(win::GetSystemDefaultLangID(), 0x0409);
  // 0x0C0C is primary language 0x0C with sublanguage 3, Canadian French; its leading zero must
  // survive the trip through text.
  ASSERT_EQ(win::SetSystemDefaultLangID(0x0C0C), win::Status::Ok);
  EXPECT_EQ(win::GetSystemDefaultLangID(), 0x0C0C);
  const win::SystemVersion v = win::GetSystemVersion();
  EXPECT_EQ(v.platform, win::kPlatformWin32NT);
  EXPECT_EQ(v.major, 4u);
  // The minor version is a whole number, not a decimal fraction: "3.51" must give 51.
  ASSERT_EQ(win::SetSystemVersion({win::kPlatformWin32NT, 3, 51}), win::Status::Ok);
  EXPECT_EQ(win::GetSystemVersion().minor, 51u);
}

}  // namespace
