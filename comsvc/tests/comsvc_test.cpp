/*
 * Runs the common services against a test root: settings files, registry keys, memory blocks,
 * libraries, a started process and a mutex. What a service stores is often read back by a second
 * way, through the win layer or as raw file text, so the stored form is pinned as well as the
 * round trip. The tests that touch files or the registry use fixtures built on RootTest, while the
 * memory tests need none. Steps inside a test build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include <thread>

#include "comsvc/cis_store.h"
#include "comsvc/cs_memory.h"
#include "comsvc/cs_module.h"
#include "comsvc/cs_mutex.h"
#include "comsvc/cs_system.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;

// A file that gives no content reads as "", so a check against "" holds for a missing file as well
// as for an emptied one.
std::string Slurp(const char16_t* name) { return win::ReadFile(win::ProfilePath(name)).value_or(""); }

class Store : public RootTest {};

TEST_F(Store, NumbersAreHexLowByteFirst) {
  CISErr err;
  CrossInstanceStore s(&err, u"Common", kCISMain);
  ASSERT_EQ(err, 0);
  struct {
    const char16_t* key;
    uint16_t value;
    const char16_t* text;
  } words[] = {{u"One", 1, u"0100"}, {u"Big", 0x1234, u"3412"}, {u"Max", 0xFFFF, u"FFFF"}, {u"Zero", 0, u"0000"}};
  // Each value is checked twice, as text in the file and as a number read back. 0x1234 has the low
  // byte 34 and the high byte 12, hence "3412".
  for (const auto& w : words) {
    ASSERT_EQ(s.StoreWord(w.key, w.value), 0);
    EXPECT_EQ(win::ProfileGet(win::ProfilePath(u"WATCHER.INI"), u"Common", w.key), w.text);
    EXPECT_EQ(s.RetrieveWord(w.key), w.value);
  }
  ASSERT_EQ(s.StoreDWord(u"D", 0x01020304), 0);
  EXPECT_EQ(win::ProfileGet(win::ProfilePath(u"WATCHER.INI"), u"Common", u"D"), u"04030201");
  EXPECT_EQ(s.RetrieveDWord(u"D"), 0x01020304u);

  // Not in the store's form: answered 0 with an error, and left alone.
  ASSERT_EQ(s.StoreStr(u"Odd", u"12"), 0);
  // A word takes four hex digits, so two are not a valid form.
  EXPECT_EQ(s.RetrieveWord(u"Odd", &err), 0);
  EXPECT_NE(err, 0);
  uint16_t def = 9;
  // The answer is the caller's default, 9, yet the text in the file must stay "12": a default is
  // stored for an absent key, not over a malformed one.
  EXPECT_EQ(s.RetrieveOrStoreWord(u"Odd", def), 9);
  EXPECT_EQ(win::ProfileGet(win::ProfilePath(u"WATCHER.INI"), u"Common", u"Odd"), u"12");
  EXPECT_EQ(s.RetrieveWord(u"Missing", &err), 0);
  EXPECT_EQ(err, kCISErrNotFound);
}

TEST_F(Store, RetrieveOrStoreWordStoresItsDefaultOnce) {
  CISErr err;
  CrossInstanceStore s(&err, u"Spooler", kCISMain);
  uint16_t def = 5;
  EXPECT_EQ(s.RetrieveOrStoreWord(u"K", def), 5);
  // The file text after the first call is the yardstick: if the second call wrote anything, the
  // later comparison would differ.
  const std::string once = Slurp(u"WATCHER.INI");
  uint16_t other = 7;
  EXPECT_EQ(s.RetrieveOrStoreWord(u"K", other), 5);  // found: the new default is not stored
  EXPECT_EQ(Slurp(u"WATCHER.INI"), once);
  EXPECT_EQ(once, "[Spooler]\r\nK=0500\r\n");

  char16_t buf[8];
  EXPECT_EQ(s.RetrieveOrStoreStr(u"Dir", buf, 8, u"c:\\tmp"), 0);
  EXPECT_EQ(std::u16string(buf), u"c:\\tmp");
  // Room for 4 means three characters and a terminator, so only "c:\" comes back and the cut is
  // reported.
  EXPECT_EQ(s.RetrieveStr(u"Dir", buf, 4), kCISErrTooLong);
  EXPECT_EQ(std::u16string(buf), u"c:\\");
}

// The three stores share the section S and the key k and differ only in type, so a value landing
// in the wrong file would show up as another store's text.
TEST_F(Store, StoreTypesKeepTheirOwnFilesAndSectionsDelete) {
  CISErr e0, e1, e3;
  CrossInstanceStore main(&e0, u"S", kCISMain), dev(&e1, u"S", kCISDevice),
      priv(&e3, u"S", kCISPrivate, u"APPRULES.CFG");
  // The results are or-ed together, which gives 0 only when each of them is 0.
  ASSERT_EQ(e0 | e1 | e3, 0);
  main.StoreStr(u"k", u"main");
  dev.StoreStr(u"k", u"dev");
  priv.StoreStr(u"k", u"priv");
  char16_t buf[16];
  main.RetrieveStr(u"k", buf, 16);
  EXPECT_EQ(std::u16string(buf), u"main");
  dev.RetrieveStr(u"k", buf, 16);
  EXPECT_EQ(std::u16string(buf), u"dev");
  EXPECT_EQ(Slurp(u"APPRULES.CFG"), "[S]\r\nk=priv\r\n");

  CrossInstanceStore other(&e0, u"Other", kCISMain);
  other.StoreWord(u"x", 1);
  EXPECT_EQ(main.DeleteSection(), 0);
  EXPECT_EQ(main.RetrieveStr(u"k", buf, 16), kCISErrNotFound);
  // S is gone, but its neighbour in the same file must survive.
  EXPECT_EQ(other.RetrieveWord(u"x"), 1);
  // The section was made as "Other" and is deleted as "other", so names match without regard to
  // case. It was the last one, which leaves the file with no text.
  EXPECT_EQ(main.DeleteSection(u"other"), 0);
  EXPECT_EQ(Slurp(u"WATCHER.INI"), "");
}

TEST_F(Store, BadNamesAreRefusedAndTheFileIsUntouched) {
  CISErr err;
  CrossInstanceStore good(&err, u"Printer,LPT1:", kCISMain);
  ASSERT_EQ(good.StoreWord(u"CableTest", 2), 0);
  const std::string before = Slurp(u"WATCHER.INI");

  // Put between brackets as it stands, this name would produce two headers, [Evil] and [Common],
  // and the write below would land in another section.
  CrossInstanceStore bad(&err, u"Evil]\r\n[Common", kCISMain);
  EXPECT_NE(err, 0);
  // The object still exists after its constructor reported an error, so its calls have to fail
  // too.
  EXPECT_NE(bad.StoreWord(u"CableTest", 1), 0);
  // An equals sign would move the point where the key ends, and a line break in a value would
  // begin a new line of the file.
  EXPECT_NE(good.StoreStr(u"a=b", u"x"), 0);
  EXPECT_NE(good.StoreStr(u"k", u"line\nbreak"), 0);
  EXPECT_EQ(Slurp(u"WATCHER.INI"), before);

  CrossInstanceStore path(&err, u"S", kCISPrivate, u"../escape.ini");
  EXPECT_NE(err, 0);
  CrossInstanceStore none(&err, u"S", kCISPrivate, nullptr);
  EXPECT_NE(err, 0);
  // A file of the printer-driver directory, named by its path, and no other.
  char16_t drivers[256];
  ASSERT_EQ(CSGetPrinterDriverDir(drivers, 256), 0);
  std::u16string rules = std::u16string(drivers) + u"/APPRULES.CFG";
  CrossInstanceStore in_drivers(&err, u"COMMON", kCISPrivate, rules.c_str());
  ASSERT_EQ(err, 0);
  ASSERT_EQ(in_drivers.StoreStr(u"WORDPAD", u",,1|2"), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(win::ToUtf8(drivers)) / "APPRULES.CFG"));
  // The refused paths are a step up to the parent, a subdirectory, a place elsewhere and the
  // parent directory itself.
  for (std::u16string other : {std::u16string(drivers) + u"/../APPRULES.CFG", std::u16string(drivers) + u"/sub/x.cfg",
                               std::u16string(u"/tmp/APPRULES.CFG"), std::u16string(drivers) + u"/.."}) {
    CrossInstanceStore refused(&err, u"COMMON", kCISPrivate, other.c_str());
    EXPECT_NE(err, 0) << win::ToUtf8(other);
  }
  // Store types run from 0 to 3.
  CrossInstanceStore type(&err, u"S", 9);
  EXPECT_NE(err, 0);
}

TEST_F(RootTest, StringListAndRegistry) {
  const char16_t* key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2";
  win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", std::u16string(key) + u"\\Brevant 600", u"Driver",
                          win::RegValue::Text(u"drvshim"));
  // This key has no values at all and must still be listed among the subkeys.
  win::Registry::CreateKey(u"HKEY_LOCAL_MACHINE", std::u16string(key) + u"\\Brevant 800");

  CISStringList path;
  for (const char16_t* p : {u"SYSTEM", u"CurrentControlSet", u"Control", u"Print", u"Environments",
                            u"Windows NT x86", u"Drivers", u"Version-2"})
    path.Add(p);
  CISRegErr err;
  // The key path is passed as a list with one part for each level, outermost first.
  CISReg reg(&err, u"HKEY_LOCAL_MACHINE", &path);
  ASSERT_EQ(err, 0);
  CISStringList names;
  ASSERT_EQ(reg.Retrieve(&names), 0);
  ASSERT_EQ(names.Count(), 2);
  // Positions count from 1, so both 0 and Count() + 1 answer null.
  EXPECT_EQ(std::u16string(names.Find(1)), u"Brevant 600");
  EXPECT_EQ(std::u16string(names.Find(2)), u"Brevant 800");
  EXPECT_EQ(names.Find(0), nullptr);
  EXPECT_EQ(names.Find(3), nullptr);
  EXPECT_EQ(names.Replace(2, u"x"), 0);
  EXPECT_EQ(std::u16string(names.Find(2)), u"x");

  // The same list grows by one part for each deeper key: first the model's key, then a subkey that
  // does not exist.
  path.Add(u"Brevant 600");
  CISReg model(&err, u"HKEY_LOCAL_MACHINE", &path);
  char16_t buf[32];
  EXPECT_EQ(model.Retrieve(u"Driver", buf, 32), 0);
  EXPECT_EQ(std::u16string(buf), u"drvshim");
  path.Add(u"Nowhere");
  CISReg missing(&err, u"HKEY_LOCAL_MACHINE", &path);
  EXPECT_NE(err, 0);

  CISStringList full;
  // A list holds 255 strings. The refused Add must leave the count unchanged.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(full.Add(u"x"), 0);
  EXPECT_NE(full.Add(u"one too many"), 0);
  EXPECT_EQ(full.Count(), 255);
}

TEST(Memory, ByteRoutines) {
  uint8_t a[4] = {1, 2, 3, 4}, b[4] = {0x10, 0x20, 0x30, 0x40}, d[4];
  CSCopyMemory(a, d, 4);  // source first
  EXPECT_EQ(CSCompareMemory(a, d, 4), 0);
  // d goes from 1 2 3 4 to 1 1 2 3. A simple forward copy would smear the first byte along and
  // leave 1 in d[3].
  CSCopyMemory(d, d + 1, 3);  // overlapping
  EXPECT_EQ(d[3], 3);
  // Traced by value: 0x03 | 0x30 is 0x33 in d[2], d[0] is 0x11 and flips to 0xEE, and or-ing in 1
  // makes it 0xEF.
  CSMergeOrMemory(d, a, b, 4);
  EXPECT_EQ(d[2], 0x33);
  CSFlipMemory(d, d, 4);
  EXPECT_EQ(d[0], 0xEE);
  CSOrMemory(d, a, 4);
  EXPECT_EQ(d[0], 0xEF);
  CSSetMemory(d, 4, 0xFF);
  // These checks answer 0 for yes, in the manner of a comparison.
  EXPECT_EQ(CSIsAllFFs(d, 4), 0);
  EXPECT_NE(CSIsAllZeros(d, 4), 0);
  CSZeroMemory(d, 4);
  EXPECT_EQ(CSIsAllZeros(d, 4), 0);
}

TEST(Memory, CollectionBudgetAndInUse) {
  CSMemCollection pool(100);
  CSMemBlock *x = nullptr, *y = nullptr;
  EXPECT_EQ(pool.InUse(), 0);
  ASSERT_EQ(pool.AllocateBlock(60, 0, &x, __FILE__, __LINE__), 0);
  EXPECT_EQ(pool.BytesLeft(), 40);
  EXPECT_NE(pool.InUse(), 0);
  // 60 of the 100 are taken, so 41 is one more than the 40 left, and y must stay null.
  EXPECT_LT(pool.AllocateBlock(41, 0, &y, __FILE__, __LINE__), 0);  // the budget is spent
  EXPECT_EQ(y, nullptr);
  EXPECT_LT(x->Reallocate(101, 0), 0);
  auto* p = static_cast<uint8_t*>(x->Lock());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CSIsAllZeros(p, 60), 0);  // new memory is zero
  p[0] = 7;
  x->Unlock();
  // The new size replaces the old one in the account: 90 fits although only 40 were free, and 10
  // remain. The contents move along with the block.
  ASSERT_EQ(x->Reallocate(90, 0), 0);
  EXPECT_EQ(static_cast<uint8_t*>(x->Lock())[0], 7);
  x->Unlock();
  EXPECT_EQ(pool.BytesLeft(), 10);
  EXPECT_EQ(pool.FreeBlock(x), 0);
  EXPECT_EQ(pool.InUse(), 0);
  EXPECT_EQ(pool.BytesLeft(), 100);
  // This block never came from the pool, so the pool must refuse to free it.
  CSMemBlock stranger;
  EXPECT_NE(pool.FreeBlock(&stranger), 0);

  CSMemCollection open;  // no budget; frees what is still out when it goes
  ASSERT_EQ(open.AllocateBlock(1 << 20, 0, &y, __FILE__, __LINE__), 0);
  EXPECT_GT(open.BytesLeft(), 1 << 20);
}

TEST(Memory, MovableObjects) {
  CSMemObject o = nullptr;
  ASSERT_EQ(CSAllocMemory(16, 0, &o, nullptr), 0);
  void* p = nullptr;
  ASSERT_EQ(CSLockMemory(o, &p), 0);
  EXPECT_EQ(CSIsAllZeros(p, 16), 0);
  EXPECT_NE(CSDisposeMemory(o), 0);  // still locked
  EXPECT_EQ(CSUnlockMemory(o), 0);
  // Here non-zero means valid, the reverse of the calls around it, where 0 is success. After
  // disposal the same handle must answer 0.
  EXPECT_NE(CSValidMemory(o), 0);
  EXPECT_EQ(CSDisposeMemory(o), 0);
  EXPECT_EQ(CSValidMemory(o), 0);
}

TEST_F(RootTest, LibrariesAndEntriesMissingAnswerTheirCodes) {
  CSModule m = nullptr;
  EXPECT_EQ(CSLoadLibrary(u"NOSUCH.DLL", &m), kCSErrLoadLibrary);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(CSLoadLibrary(u"COMSVC.DLL", &m), 0);  // the build's own library, found without case
  void* entry = nullptr;
  EXPECT_EQ(CSGetProcAddress(m, "NoSuchEntry", &entry), kCSErrGetProcAddress);
  // Entries are found by their exported name, here the mangled form of a C++ function without
  // parameters. Changing the signature or linkage of CSGetOSVersion would break this lookup.
  EXPECT_EQ(CSGetProcAddress(m, "_Z14CSGetOSVersionv", &entry), 0);
  EXPECT_EQ(CSFreeLibrary(m), 0);
  EXPECT_EQ(CSGetProcAddress(nullptr, "x", &entry), kCSErrGetProcAddress);
}

TEST_F(RootTest, StartedProcessGetsItsArgumentsUnchanged) {
  // The link is called echoargs and is started as ECHOARGS.EXE, so the name must be matched
  // without case or extension.
  fs::create_symlink(testing_support::TestBinDir() / "comsvc_helper", win::DriversDir() / "echoargs");
  fs::path out = root() / "out";
  // Commas, quotes, double spaces and percent signs would be altered if the arguments were split
  // again or used as a format.
  std::vector<std::u16string> argv = {u"ECHOARGS.EXE", win::FromUtf8(out.string()), u"LPT1:,My \"Printer\", Inc",
                                      u"two  spaces", u"%s %d"};
  ASSERT_EQ(CSCreateProcess(argv, 0, 0), 0);
  std::string expect = "LPT1:,My \"Printer\", Inc\ntwo  spaces\n%s %d\n";
  std::string got;
  // The helper writes its file in its own time, so this polls up to 2000 times with 5 ms between,
  // about ten seconds. Comparing the whole text keeps a half-written file from ending the wait.
  for (int i = 0; i < 2000 && got != expect; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    got = win::ReadFile(out).value_or("");
  }
  EXPECT_EQ(got, expect);
  EXPECT_NE(CSCreateProcess({u"NOSUCH.EXE"}, 0, 0), 0);
  EXPECT_NE(CSCreateProcess({u"/bin/sh"}, 0, 0), 0);  // only the driver directory's programs
}

TEST_F(RootTest, MutexAndSystemQueries) {
  CSMutex m(u"CVK4StartDoc");
  EXPECT_EQ(m.Aquire(), 0);
  // A second Aquire by the same holder succeeds, and each one needs its own Release; a third
  // Release has nothing to give up.
  EXPECT_EQ(m.Aquire(), 0);
  EXPECT_EQ(m.Release(), 0);
  EXPECT_EQ(m.Release(), 0);
  EXPECT_NE(m.Release(), 0);
  EXPECT_EQ(CSGetOSVersion(), 3);
  EXPECT_EQ(CSIsVersion98(), 0);
  char16_t dir[256];
  ASSERT_EQ(CSGetPrinterDriverDir(dir, 256), 0);
  ASSERT_EQ(CSPathCat(dir, 256, u"MODCAP1.CVC"), 0);
  EXPECT_EQ(win::ToUtf8(dir), (root() / "drivers" / "MODCAP1.CVC").string());
  // "abc", a separator, "x" and the terminator need 6 characters, so the call fails and the old
  // path must remain.
  char16_t tiny[4] = u"abc";
  EXPECT_NE(CSPathCat(tiny, 4, u"x"), 0);
  EXPECT_EQ(std::u16string(tiny), u"abc");
}

}  // namespace
