#include "engine/spoolfil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "comsvc/cis_store.h"
#include "engine/dev_cont.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/drives.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path PathOf(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  return win::ToUtf8(name);
}

void PutLE(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetLE(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

class SpoolFileTest : public testing_support::RootTest {
 protected:
  // Every job of a test starts from the same number, as jobs that start
  // within one clock tick do.
  win::ManualClock clock_{0x10003e8};

  static constexpr const char16_t* kFirstName = u"~CVK03e8.TMP";

  void SetTempDir(const std::u16string& dir) {
    CISErr err = 0;
    CrossInstanceStore spooler(&err, u"Spooler", kCISMain);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(spooler.StoreStr(u"SpoolFileTempDir", dir.c_str()), 0);
  }

  std::u16string FrontEnd(SpoolFile** f, uint32_t write_option = 1) {
    char16_t name[kSFNameChars] = {};
    EXPECT_EQ(SFCreateFrontEndSpoolFile(nullptr, f, 1, u"Printer", u"LPT1:", u"Report", 0, write_option, name), 0);
    return name;
  }

  // A file of the given bytes, opened by a back end.
  SpoolFile* BackEndOf(const Bytes& bytes) {
    SpoolFile* fe = nullptr;
    const std::u16string name = FrontEnd(&fe);
    if (!bytes.empty()) {
      EXPECT_EQ(SFWriteData(nullptr, fe, static_cast<uint16_t>(bytes.size()), bytes.data(), nullptr),
                static_cast<int32_t>(bytes.size()));
    }
    EXPECT_EQ(SFDestroySpoolFileObject(fe), 0);
    SpoolFile* be = nullptr;
    EXPECT_EQ(SFCreateBackEndSpoolFile(&be, name.c_str()), 0);
    return be;
  }
};

// A small job as a front end spools it: a leading word, pages of a page
// number and a block each, and a table of (page, start, length) entries
// found from the end of the file.
struct Entry {
  uint16_t page;
  uint32_t start, length;
};

std::vector<Entry> WriteJob(SpoolFile* fe, int pages) {
  std::vector<Entry> entries;
  const uint16_t lead = 1;
  EXPECT_EQ(SFWriteData(nullptr, fe, 2, &lead, nullptr), 2);
  for (uint16_t page = 1; page <= pages; ++page) {
    const int32_t before = SFNextWritePosition(fe);
    EXPECT_EQ(SFStartPage(fe, 2, &page), 2);
    const Bytes block(100 * page, static_cast<uint8_t>(page));
    uint32_t at = 0;
    EXPECT_EQ(SFWriteData(nullptr, fe, static_cast<uint16_t>(block.size()), block.data(), &at),
              static_cast<int32_t>(block.size()));
    EXPECT_EQ(at, static_cast<uint32_t>(before) + 2);
    uint32_t start = 0, size = 0;
    EXPECT_EQ(SFEndPage(fe, &start, &size), 0);
    EXPECT_EQ(start, static_cast<uint32_t>(before));
    EXPECT_EQ(size, 2 + block.size());
    entries.push_back({page, start, size});
  }
  Bytes trailer;
  const uint32_t table = static_cast<uint32_t>(SFNextWritePosition(fe));
  PutLE(trailer, static_cast<uint32_t>(entries.size()), 2);
  for (const Entry& e : entries) PutLE(trailer, e.page, 2), PutLE(trailer, e.start, 4), PutLE(trailer, e.length, 4);
  PutLE(trailer, table, 4);
  EXPECT_EQ(SFWriteData(nullptr, fe, static_cast<uint16_t>(trailer.size()), trailer.data(), nullptr),
            static_cast<int32_t>(trailer.size()));
  return entries;
}

// Reads such a job back page by page, checking every byte; the first
// refusal of the spool file, or the number of pages read.
int32_t ReadJob(SpoolFile* be) {
  const int32_t size = SFGetSize(be);
  if (size < 0) return size;
  uint8_t word[4];
  int32_t got = SFReadBytes(be, size - 4, 4, word);
  if (got != 4) return got < 0 ? got : -1;
  const int32_t table = static_cast<int32_t>(GetLE(word, 4));
  if ((got = SFReadBytes(be, table, 2, word)) != 2) return got < 0 ? got : -1;
  const uint32_t count = GetLE(word, 2);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t e[10];
    if ((got = SFReadBytes(be, table + 2 + 10 * static_cast<int32_t>(i), 10, e)) != 10) return got < 0 ? got : -1;
    const uint16_t page = static_cast<uint16_t>(GetLE(e, 2));
    const int32_t start = static_cast<int32_t>(GetLE(e + 2, 4));
    const uint32_t length = GetLE(e + 6, 4);
    uint8_t number[2];
    if ((got = SFReadBytes(be, start, 2, number)) != 2) return got < 0 ? got : -1;
    if (GetLE(number, 2) != page) return -2;
    // The first half of the block is skipped, the rest read and checked.
    const uint16_t skip = static_cast<uint16_t>((length - 2) / 2);
    if (int32_t st = SFSkipBytes(be, skip)) return st;
    Bytes rest(length - 2 - skip);
    if ((got = SFReadBytes(be, -1, static_cast<uint16_t>(rest.size()), rest.data())) !=
        static_cast<int32_t>(rest.size()))
      return got < 0 ? got : -1;
    for (uint8_t b : rest)
      if (b != page) return -2;
  }
  return static_cast<int32_t>(count);
}

TEST_F(SpoolFileTest, ThreePagesAreWrittenReadBackPageByPageAndDeleted) {
  SpoolFile* fe = nullptr;
  const std::u16string name = FrontEnd(&fe);
  const std::vector<Entry> entries = WriteJob(fe, 3);
  const int32_t size = SFGetSize(fe);
  EXPECT_EQ(size, 2 + (2 + 100) + (2 + 200) + (2 + 300) + 2 + 3 * 10 + 4);
  EXPECT_EQ(SFNextWritePosition(fe), size);
  // The front end's object goes; its file stays for the back end.
  ASSERT_EQ(SFDestroySpoolFileObject(fe), 0);
  ASSERT_TRUE(fs::exists(PathOf(name)));

  SpoolFile* be = nullptr;
  ASSERT_EQ(SFCreateBackEndSpoolFile(&be, name.c_str()), 0);
  EXPECT_EQ(SFGetSize(be), size);
  EXPECT_EQ(ReadJob(be), 3);
  // Skipping to the end leaves nothing.
  ASSERT_EQ(SFReadBytes(be, 0, 0, nullptr), 0);
  EXPECT_EQ(SFBytesLeft(be), size);
  EXPECT_EQ(SFSkipBytes(be, static_cast<uint16_t>(size)), 0);
  EXPECT_EQ(SFBytesLeft(be), 0);
  // The back end's object deletes the file with itself.
  EXPECT_EQ(SFDestroySpoolFileObject(be), 0);
  EXPECT_FALSE(fs::exists(PathOf(name)));
}

TEST_F(SpoolFileTest, TwoJobsAtOnceGetTwoFiles) {
  SpoolFile* a = nullptr;
  SpoolFile* b = nullptr;
  const std::u16string first = FrontEnd(&a);
  const std::u16string second = FrontEnd(&b);
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::exists(PathOf(first)) && fs::exists(PathOf(second)));
  // Each job writes its own file.
  EXPECT_EQ(SFWriteData(nullptr, a, 3, "aaa", nullptr), 3);
  EXPECT_EQ(SFWriteData(nullptr, b, 5, "bbbbb", nullptr), 5);
  EXPECT_EQ(fs::file_size(PathOf(first)), 3u);
  EXPECT_EQ(fs::file_size(PathOf(second)), 5u);
  SFDeleteSpoolFile(a), SFDeleteSpoolFile(b);
  SFDestroySpoolFileObject(a), SFDestroySpoolFileObject(b);

  // Jobs on threads of their own, all starting from the same number.
  constexpr int kJobs = 8;
  std::array<SpoolFile*, kJobs> files{};
  std::array<std::u16string, kJobs> names;
  std::vector<std::thread> jobs;
  for (int i = 0; i < kJobs; ++i)
    jobs.emplace_back([&, i] {
      char16_t name[kSFNameChars] = {};
      if (SFCreateFrontEndSpoolFile(nullptr, &files[i], 1, nullptr, nullptr, nullptr, 0, 1, name) == 0)
        names[i] = name;
    });
  for (auto& t : jobs) t.join();
  EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()).size(), size_t{kJobs});
  for (SpoolFile* f : files) SFDeleteSpoolFile(f), SFDestroySpoolFileObject(f);
}

TEST_F(SpoolFileTest, ANameTakenByALinkIsPassedOverAndTheLinkLeftAlone) {
  const fs::path dir = root() / "spool";
  fs::create_directories(dir);
  const fs::path target = root() / "elsewhere";
  fs::create_symlink(target, dir / win::ToUtf8(kFirstName));
  SpoolFile* f = nullptr;
  const std::u16string name = FrontEnd(&f);
  EXPECT_EQ(PathOf(name).filename(), "~CVK03e9.TMP");
  EXPECT_EQ(SFWriteData(nullptr, f, 4, "data", nullptr), 4);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(dir / win::ToUtf8(kFirstName)));
  SFDestroySpoolFileObject(f);
}

TEST_F(SpoolFileTest, TheNameFollowsTheDirectorySetting) {
  // Without the setting: the runtime root's spool folder.
  SpoolFile* f = nullptr;
  EXPECT_TRUE(testing_support::NamedIn(FrontEnd(&f), root() / "spool", kFirstName, kSFNameChars));
  SFDeleteSpoolFile(f), SFDestroySpoolFileObject(f);

  // The setting is a drive-letter folder; its native folder gets a
  // backslash before the name.
  ASSERT_EQ(win::SetDrive(u'J', win::DRIVE_FIXED, root() / "jobs"), win::Status::Ok);
  fs::create_directories(root() / "jobs" / "spool");
  SetTempDir(u"J:\\spool");
  EXPECT_TRUE(testing_support::NamedIn(FrontEnd(&f), root() / "jobs" / "spool", kFirstName, kSFNameChars));
  SFDeleteSpoolFile(f), SFDestroySpoolFileObject(f);

  // A setting that would leave the root makes no file anywhere.
  SetTempDir(u"J:\\spool\\..\\..\\..");
  char16_t name[kSFNameChars] = {};
  EXPECT_EQ(SFCreateFrontEndSpoolFile(nullptr, &f, 1, nullptr, nullptr, nullptr, 0, 1, name), kSFErrCreate);
  SFDestroySpoolFileObject(f);
  EXPECT_TRUE(fs::is_empty(root() / "jobs" / "spool"));
}

// A user whose root lies deep in the tree spools as anyone else: the name
// fits the context's field, and the back end opens the file by it. So does
// a setting's folder below that root: the setting is measured as written.
TEST_F(SpoolFileTest, UnderADeepRootTheNameFitsAndTheBackEndReadsTheFileByIt) {
  const testing_support::DeepRoot deep(root(), 300);
  for (const char16_t* setting : {u"", u"J:\\spool"}) {
    SCOPED_TRACE(win::ToUtf8(setting));
    fs::path folder = deep.path() / "spool";
    if (*setting) {
      ASSERT_EQ(win::SetDrive(u'J', win::DRIVE_FIXED, deep.path() / "jobs"), win::Status::Ok);
      folder = deep.path() / "jobs" / "spool";
      fs::create_directories(folder);
      SetTempDir(setting);
    }
    SpoolFile* fe = nullptr;
    const std::u16string name = FrontEnd(&fe);
    EXPECT_TRUE(testing_support::NamedIn(name, folder, kFirstName, kSFNameChars));
    EXPECT_EQ(SFWriteData(nullptr, fe, 5, "pages", nullptr), 5);
    EXPECT_EQ(SFDestroySpoolFileObject(fe), 0);
    EXPECT_EQ(fs::file_size(folder / win::ToUtf8(kFirstName)), 5u);

    SpoolFile* be = nullptr;
    ASSERT_EQ(SFCreateBackEndSpoolFile(&be, name.c_str()), 0);
    char read[5] = {};
    EXPECT_EQ(SFReadBytes(be, 0, 5, read), 5);
    EXPECT_EQ(std::string(read, 5), "pages");
    EXPECT_EQ(SFDestroySpoolFileObject(be), 0);
    EXPECT_FALSE(fs::exists(folder / win::ToUtf8(kFirstName))) << "the back end deletes it";
  }
}

TEST_F(SpoolFileTest, AFileThatCannotBeMadeLeavesAnObjectWithoutAFile) {
  struct Case {
    const char* what;
    std::u16string dir;
  } cases[] = {
      {"missing directory", u"C:\\missing"},
      // The name would not fit the context's field, from which the back
      // end opens it.
      {"name too long", u"C:\\" + std::u16string(140, u'd')},
  };
  // The folder of the long name is there: only its name is refused.
  ASSERT_EQ(win::SetDrive(u'C', win::DRIVE_FIXED, root() / "c"), win::Status::Ok);
  fs::create_directories(root() / "c" / std::string(140, 'd'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTempDir(c.dir);
    SpoolFile* f = nullptr;
    char16_t name[kSFNameChars] = u"unchanged";
    EXPECT_EQ(SFCreateFrontEndSpoolFile(nullptr, &f, 1, nullptr, nullptr, nullptr, 0, 1, name), kSFErrCreate);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(name), u"unchanged");
    EXPECT_EQ(SFWriteData(nullptr, f, 1, "x", nullptr), kSFErrNoFile);
    EXPECT_EQ(SFDeleteSpoolFile(f), kSFErrNoFile);
    EXPECT_EQ(SFDestroySpoolFileObject(f), 0);
  }
  SpoolFile* be = nullptr;
  EXPECT_EQ(SFCreateBackEndSpoolFile(&be, u"/no/such/file"), kSFErrCreate);
  ASSERT_NE(be, nullptr);
  EXPECT_EQ(SFReadBytes(be, 0, 1, nullptr), kSFErrNoFile);
  EXPECT_EQ(SFDestroySpoolFileObject(be), 0);
  EXPECT_EQ(SFCreateBackEndSpoolFile(nullptr, u"x"), -4);
}

TEST_F(SpoolFileTest, EachSideMayDoOnlyItsOwnOperations) {
  constexpr int32_t kOk = 1;  // any result of 0 or more
  struct Op {
    const char* name;
    std::function<int32_t(SpoolFile*)> run;
    // front end, front end without the write option, back end, deleted
    // front end, deleted back end
    std::array<int32_t, 5> expected;
    bool frees = false;  // a successful close frees the object
  };
  uint8_t buf[4];
  uint32_t a, b;
  const Op ops[] = {
      {"start page", [](SpoolFile* f) { return SFStartPage(f, 2, "pg"); }, {kOk, -512, -510, -511, -510}},
      {"end page", [&](SpoolFile* f) { return SFEndPage(f, &a, &b); }, {kOk, -512, -510, -511, -510}},
      {"write", [](SpoolFile* f) { return SFWriteData(nullptr, f, 3, "abc", nullptr); }, {kOk, -512, -510, -511, -510}},
      {"next write position", SFNextWritePosition, {kOk, -512, -510, -511, -510}},
      {"read", [&](SpoolFile* f) { return SFReadBytes(f, 0, 2, buf); }, {-509, -509, kOk, -509, -511}},
      {"skip", [](SpoolFile* f) { return SFSkipBytes(f, 1); }, {-509, -509, kOk, -509, -511}},
      {"bytes left", SFBytesLeft, {-509, -509, kOk, -509, -511}},
      {"size", SFGetSize, {kOk, -512, kOk, -511, -511}},
      {"close", SFCloseSpoolFile, {-510, -510, kOk, -510, -511}, true},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    SpoolFile* objects[5] = {};
    FrontEnd(&objects[0]);
    FrontEnd(&objects[1], 0);
    objects[2] = BackEndOf({1, 2, 3, 4});
    FrontEnd(&objects[3]);
    ASSERT_EQ(SFDeleteSpoolFile(objects[3]), 0);
    objects[4] = BackEndOf({1, 2, 3, 4});
    ASSERT_EQ(SFDeleteSpoolFile(objects[4]), 0);
    for (int i = 0; i < 5; ++i) {
      const int32_t st = op.run(objects[i]);
      if (op.expected[i] == kOk) {
        EXPECT_GE(st, 0) << "object " << i;
      } else {
        EXPECT_EQ(st, op.expected[i]) << "object " << i;
      }
      if (!(op.frees && st == 0)) SFDestroySpoolFileObject(objects[i]);
    }
  }
}

TEST_F(SpoolFileTest, WithoutTheWriteOptionNothingIsWrittenOrDeleted) {
  SpoolFile* f = nullptr;
  const std::u16string name = FrontEnd(&f, 0);
  EXPECT_EQ(SFWriteData(nullptr, f, 1, "x", nullptr), kSFErrNoFile);
  EXPECT_EQ(SFDeleteSpoolFile(f), 0);
  EXPECT_TRUE(fs::exists(PathOf(name)));
  EXPECT_EQ(SFDestroySpoolFileObject(f), 0);
  EXPECT_TRUE(fs::exists(PathOf(name)));
  fs::remove(PathOf(name));
}

TEST_F(SpoolFileTest, TheTextsAreKeptUpToTheirLimitsAndDroppedPastThem) {
  for (const size_t over : {0, 1}) {
    const std::u16string printer(65 + over, u'p'), port(129 + over, u'o'), document(65 + over, u'd');
    SpoolFile* f = nullptr;
    char16_t name[kSFNameChars] = {};
    ASSERT_EQ(SFCreateFrontEndSpoolFile(nullptr, &f, 1, printer.c_str(), port.c_str(), document.c_str(), 0, 1, name),
              0);
    EXPECT_EQ(f->PrinterName(), over ? u"" : printer);
    EXPECT_EQ(f->PortName(), over ? u"" : port);
    EXPECT_EQ(f->DocumentName(), over ? u"" : document);
    EXPECT_EQ(SFDeleteSpoolFile(f), 0);
    EXPECT_EQ(SFDestroySpoolFileObject(f), 0);
  }
}

TEST_F(SpoolFileTest, ADeletedFrontEndFileIsGoneAndItsObjectRefusesWork) {
  SpoolFile* f = nullptr;
  const std::u16string name = FrontEnd(&f);
  ASSERT_EQ(SFWriteData(nullptr, f, 2, "ab", nullptr), 2);
  EXPECT_EQ(SFDeleteSpoolFile(f), 0);
  EXPECT_FALSE(fs::exists(PathOf(name)));
  EXPECT_EQ(SFDeleteSpoolFile(f), kSFErrDeleted);
  EXPECT_EQ(SFDestroySpoolFileObject(f), 0);
}

TEST_F(SpoolFileTest, ReadsStopAtTheEndOfTheFile) {
  SpoolFile* be = BackEndOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  uint8_t buf[8] = {};
  // In the middle of the file a short read answers the short count.
  EXPECT_EQ(SFReadBytes(be, 6, 8, buf), 4);
  EXPECT_EQ(buf[0], 6);
  EXPECT_EQ(buf[3], 9);
  // At the end nothing is read.
  EXPECT_EQ(SFReadBytes(be, -1, 1, buf), kSFErrEndOfFile);
  EXPECT_EQ(SFReadBytes(be, 10, 1, buf), kSFErrEndOfFile);
  EXPECT_EQ(SFReadBytes(be, 5000, 1, buf), kSFErrEndOfFile);
  EXPECT_EQ(SFReadBytes(be, -5, 1, buf), kSFErrSeek);
  // A count of 0 only positions the file.
  EXPECT_EQ(SFReadBytes(be, 2, 0, nullptr), 0);
  EXPECT_EQ(SFBytesLeft(be), 8);
  EXPECT_EQ(SFSkipBytes(be, 9), kSFErrSize);
  EXPECT_EQ(SFBytesLeft(be), 8);
  EXPECT_EQ(SFSkipBytes(be, 8), 0);
  EXPECT_EQ(SFBytesLeft(be), 0);
  EXPECT_EQ(SFReadBytes(be, -1, 1, buf), kSFErrEndOfFile);
  EXPECT_EQ(SFGetSize(be), 10);
  SFDestroySpoolFileObject(be);
}

TEST_F(SpoolFileTest, TruncatedFilesAndBadPageRecordsAreRefused) {
  SpoolFile* fe = nullptr;
  const std::u16string name = FrontEnd(&fe);
  const std::vector<Entry> entries = WriteJob(fe, 3);
  ASSERT_EQ(SFDestroySpoolFileObject(fe), 0);
  std::ifstream in(PathOf(name), std::ios::binary);
  const Bytes job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t table = job.size() - 4 - 2 - 3 * 10;

  auto with = [&](size_t at, uint32_t value) {
    Bytes b = job;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    int32_t expected;
  } cases[] = {
      {"intact", job, 3},
      // Cut inside the last page: the "table offset" is page bytes, far
      // beyond the end.
      {"truncated", Bytes(job.begin(), job.begin() + static_cast<long>(entries[2].start + 50)), kSFErrEndOfFile},
      {"too short for a trailer", Bytes(job.begin(), job.begin() + 2), kSFErrSeek},
      {"empty", {}, kSFErrSeek},
      // Page 2's record claims more bytes than the file holds.
      {"page running past the end", with(table + 2 + 10 + 6, 60000), kSFErrSize},
      // Page 3's record starts beyond the reach of a seek.
      {"page beyond 2 GiB", with(table + 2 + 20 + 2, 0x90000000), kSFErrSeek},
      {"page at the end", with(table + 2 + 20 + 2, static_cast<uint32_t>(job.size())), kSFErrEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpoolFile* be = BackEndOf(c.file);
    EXPECT_EQ(ReadJob(be), c.expected);
    EXPECT_EQ(SFDestroySpoolFileObject(be), 0);
  }
  fs::remove(PathOf(name));
}

TEST_F(SpoolFileTest, AnErrorHeldByTheContextStopsEveryWrite) {
  SpoolFile* f = nullptr;
  FrontEnd(&f);
  DeviceContext c;
  c.sizeMark = kDCStoredSize;
  c.lastError = -3;
  uint32_t at = 77;
  EXPECT_EQ(SFWriteData(&c, f, 4, "data", &at), -3);
  EXPECT_EQ(at, 77u);
  EXPECT_EQ(SFNextWritePosition(f), 0);
  c.lastError = 0;
  EXPECT_EQ(SFWriteData(&c, f, 4, "data", &at), 4);
  EXPECT_EQ(at, 0u);
  c.sizeMark = 0;
  EXPECT_EQ(SFWriteData(&c, f, 4, "data", &at), -4);
  EXPECT_EQ(SFNextWritePosition(f), 4);
  SFDeleteSpoolFile(f), SFDestroySpoolFileObject(f);
}

TEST_F(SpoolFileTest, PageAccountingCountsOnlyThePagesBytes) {
  SpoolFile* f = nullptr;
  FrontEnd(&f);
  ASSERT_EQ(SFWriteData(nullptr, f, 5, "front", nullptr), 5);
  // Nothing to start with: no page, size 0.
  EXPECT_EQ(SFStartPage(f, 0, nullptr), 0);
  ASSERT_EQ(SFWriteData(nullptr, f, 3, "abc", nullptr), 3);
  uint32_t start = 99, size = 99;
  EXPECT_EQ(SFEndPage(f, &start, &size), 0);
  EXPECT_EQ(size, 0u);

  ASSERT_EQ(SFStartPage(f, 4, "page"), 4);
  ASSERT_EQ(SFWriteData(nullptr, f, 6, "blocks", nullptr), 6);
  EXPECT_EQ(SFEndPage(f, &start, &size), 0);
  EXPECT_EQ(start, 8u);
  EXPECT_EQ(size, 10u);
  // After the page, writes are no longer counted to it.
  ASSERT_EQ(SFWriteData(nullptr, f, 2, "zz", nullptr), 2);
  EXPECT_EQ(SFEndPage(f, &start, &size), 0);
  EXPECT_EQ(size, 10u);
  SFDeleteSpoolFile(f), SFDestroySpoolFileObject(f);
}

TEST_F(SpoolFileTest, FailuresAreLoggedAsInternalErrors) {
  SpoolFile* f = nullptr;
  FrontEnd(&f);
  EXPECT_EQ(SFBytesLeft(f), kSFErrFrontEnd);
  CISErr err = 0;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  EXPECT_EQ(static_cast<int32_t>(common.RetrieveDWord(u"ErrorGlobalReturn")), kSFErrFrontEnd);
  char16_t source[32] = {};
  EXPECT_EQ(common.RetrieveStr(u"ErrorSourceFile", source, 32), 0);
  EXPECT_EQ(std::u16string(source), u"spoolfil");
  SFDeleteSpoolFile(f), SFDestroySpoolFileObject(f);
  EXPECT_EQ(SFGetSize(nullptr), -4);
}

}  // namespace
