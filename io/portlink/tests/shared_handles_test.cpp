// Shared port handles: the per-port table, duplication between processes,
// compaction on close, and ports that are not shared.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "io/portlink/port_names.h"
#include "io/portlink/port_table.h"
#include "io/portlink/tests/portlink_fixture.h"
#include "io/portlink/vcomm_exports.h"
#include "platform/parport/device.h"
#include "platform/win/last_error.h"
#include "platform/win/drives.h"
#include "platform/win/ini_file.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace {

using portlink_test::Entries;
using portlink_test::Opener;
namespace fs = std::filesystem;
using testing_support::RootTest;

uint32_t Self() { return static_cast<uint32_t>(::getpid()); }

size_t Opens(const par::Device& d) {
  size_t n = 0;
  for (const auto& e : d.Log()) n += e.kind == par::LogEntry::kOpen;
  return n;
}

TEST_F(RootTest, ASecondOpenerDuplicatesTheFirstsHandleAndTakesItsModes) {
  par::Device device("LPT1");
  const uint32_t a = VCOMM_OpenCommW(u"LPT1:", 1);  // bidirectional: 4 and 8
  ASSERT_NE(a, 0u);
  Opener b(root(), "LPT1", -1, "b");
  ASSERT_NE(b.handle(), 0u);
  const auto entries = Entries(u"LPT1");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].owner_process, Self());
  EXPECT_EQ(entries[0].owner_handle, a);
  EXPECT_EQ(entries[0].end_offset, 36u);
  EXPECT_EQ(entries[0].next, 36u);
  EXPECT_EQ(entries[1].owner_process, b.pid());
  EXPECT_EQ(entries[1].owner_handle, b.handle());
  EXPECT_EQ(entries[1].end_offset, 72u);
  EXPECT_EQ(entries[1].step, 36u);
  EXPECT_EQ(entries[1].input_mode, 4u);
  EXPECT_EQ(entries[1].output_mode, 8u);  // the first opener's, not 2
  EXPECT_EQ(entries[1].port_index, 0u);
  EXPECT_EQ(device.settings().output_mode, 8);
  EXPECT_EQ(Opens(device), 2u);
  b.Close();
  EXPECT_EQ(VCOMM_CloseComm(a), 1);
}

TEST_F(RootTest, AClosedEntryIsCompactedAndTheTableGoesWithItsLastHolder) {
  par::Device device("LPT2");
  const uint32_t a = VCOMM_OpenCommW(u"LPT2", 0);
  ASSERT_NE(a, 0u);
  Opener b(root(), "LPT2", -1, "b");
  Opener c(root(), "LPT2", -1, "c");
  ASSERT_NE(c.handle(), 0u);
  ASSERT_EQ(VCOMM_CloseComm(a), 1);
  auto entries = Entries(u"LPT2");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].owner_process, b.pid());
  EXPECT_EQ(entries[0].end_offset, 36u);
  EXPECT_EQ(entries[1].owner_process, c.pid());
  EXPECT_EQ(entries[1].end_offset, 72u);
  const uint32_t d = VCOMM_OpenCommW(u"LPT2", -1);  // duplicates C's handle
  ASSERT_NE(d, 0u);
  entries = Entries(u"LPT2");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].owner_process, Self());
  EXPECT_EQ(entries[2].end_offset, 108u);
  b.Close();
  c.Close();
  ASSERT_EQ(Entries(u"LPT2").size(), 1u);
  const size_t opens = Opens(device);
  ASSERT_EQ(VCOMM_CloseComm(d), 1);
  EXPECT_TRUE(Entries(u"LPT2").empty());  // nobody holds the table any more
  const uint32_t again = VCOMM_OpenCommW(u"LPT2", -1);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(Opens(device), opens + 1);
  entries = Entries(u"LPT2");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].end_offset, 36u);
  EXPECT_EQ(entries[0].output_mode, 2u);
  VCOMM_CloseComm(again);
}

TEST_F(RootTest, TheLastCloseLeavesAFreeEntryAndTheNextOpenMakesAFreshDevice) {
  par::Device device("LPT1");
  Opener b(root(), "LPT1", -1, "b");
  ASSERT_NE(b.handle(), 0u);
  const uint32_t a = VCOMM_OpenCommW(u"LPT1", -1);
  ASSERT_NE(a, 0u);
  b.Close();
  ASSERT_EQ(VCOMM_CloseComm(a), 1);
  // This process's mapping is gone with its last use, B ended: the table went.
  EXPECT_TRUE(Entries(u"LPT1").empty());

  const uint32_t first = VCOMM_OpenCommW(u"LPT1", -1);
  ASSERT_NE(first, 0u);
  auto table = win::SharedSection::OpenExisting(u"MapFile_LPT1");  // held beyond the close
  ASSERT_TRUE(table);
  ASSERT_EQ(VCOMM_CloseComm(first), 1);
  const auto chain = portlink::Chain(*table);
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->size(), 1u);
  const auto free_entry = portlink::LoadEntry(table->data(), 0);
  EXPECT_EQ(free_entry.owner_process, 0u);
  EXPECT_EQ(free_entry.owner_handle, 0u);
  const size_t opens = Opens(device);
  const uint32_t next = VCOMM_OpenCommW(u"LPT1", -1);  // a fresh device handle at the table start
  ASSERT_NE(next, 0u);
  EXPECT_EQ(Opens(device), opens + 1);
  EXPECT_EQ(portlink::LoadEntry(table->data(), 0).owner_process, Self());
  VCOMM_CloseComm(next);
}

// Only LPT1 to LPT3 are shared ports. LPT10 is none: read by its first
// digit alone it would be port 0 and share LPT1's handle table, so its job
// would print on LPT1's printer.
TEST_F(RootTest, OnlyLpt1ToLpt3AreSharedPorts) {
  par::Device lpt1("LPT1");
  for (const char16_t* name : {u"LPT4", u"LPT0", u"LPT", u"LPT10", u"LPT1x"}) {
    EXPECT_EQ(VCOMM_OpenCommW(name, -1), 0u) << win::ToUtf8(name);
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
  }
  EXPECT_TRUE(lpt1.Log().empty());
  EXPECT_EQ(portlink::PortIndexFromName(u"lpt3:"), 2);
  EXPECT_EQ(portlink::PortIndexFromName(u"LPT10"), portlink::kNoSharedPort);
  EXPECT_EQ(portlink::SharedDeviceName(u"LPT1:", true), u"\\\\.\\CVK41");
  EXPECT_EQ(portlink::SharedDeviceName(u"LPT1:", false), u"\\\\.\\LPT1");
}

TEST_F(RootTest, AnOwnerThatEndedWithoutClosingNoLongerBlocksThePort) {
  par::Device device("LPT1");
  const uint32_t a = VCOMM_OpenCommW(u"LPT1", -1);  // keeps the table alive
  ASSERT_NE(a, 0u);
  Opener b(root(), "LPT1", -1, "b");
  ASSERT_NE(b.handle(), 0u);
  ASSERT_EQ(VCOMM_CloseComm(a), 1);  // B's entry is the only one now
  const auto table = win::SharedSection::OpenExisting(u"MapFile_LPT1");
  ASSERT_TRUE(table);
  b.Kill();  // ends without closing
  ASSERT_EQ(Entries(u"LPT1").size(), 1u);
  const uint32_t c = VCOMM_OpenCommW(u"LPT1", -1);
  ASSERT_NE(c, 0u);
  const auto entries = Entries(u"LPT1");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].owner_process, Self());
  uint32_t n = 0;
  EXPECT_EQ(VCOMM_WriteComm(c, "ok", 2, &n), 1);
  VCOMM_CloseComm(c);
}

TEST_F(RootTest, TheUseCountSpansPorts) {
  par::Device lpt1("LPT1"), lpt2("LPT2");
  const uint32_t one = VCOMM_OpenCommW(u"LPT1", -1);
  const uint32_t two = VCOMM_OpenCommW(u"LPT2", -1);
  ASSERT_NE(one, 0u);
  ASSERT_NE(two, 0u);
  ASSERT_EQ(VCOMM_CloseComm(one), 1);
  // Both mappings stay while a use remains.
  EXPECT_NE(win::SharedSection::OpenExisting(u"MapFile_LPT1"), nullptr);
  EXPECT_NE(win::SharedSection::OpenExisting(u"MapFile_LPT2"), nullptr);
  // The last use closes the mapping of its own port; LPT1's stays for later opens.
  ASSERT_EQ(VCOMM_CloseComm(two), 1);
  EXPECT_EQ(win::SharedSection::OpenExisting(u"MapFile_LPT2"), nullptr);
  EXPECT_NE(win::SharedSection::OpenExisting(u"MapFile_LPT1"), nullptr);
  const uint32_t again = VCOMM_OpenCommW(u"LPT1", -1);
  ASSERT_NE(again, 0u);
  ASSERT_EQ(VCOMM_CloseComm(again), 1);
  EXPECT_EQ(win::SharedSection::OpenExisting(u"MapFile_LPT1"), nullptr);
}

// A table holds 113 entries: as many opens of one port succeed, the next
// finds no room, and nothing of the table is lost.
TEST_F(RootTest, ATableTakesAHundredAndThirteenHandles) {
  par::Device device("LPT2");
  std::vector<uint32_t> handles;
  for (size_t i = 0; i < portlink::kMaxEntries; ++i) {
    const uint32_t h = VCOMM_OpenCommW(u"LPT2", -1);
    ASSERT_NE(h, 0u) << "open " << i + 1;
    handles.push_back(h);
  }
  EXPECT_EQ(portlink_test::Entries(u"LPT2").size(), 113u);
  EXPECT_EQ(VCOMM_OpenCommW(u"LPT2", -1), 0u);
  EXPECT_EQ(portlink_test::Entries(u"LPT2").size(), 113u);
  for (uint32_t h : handles) EXPECT_EQ(VCOMM_CloseComm(h), 1);
  EXPECT_TRUE(portlink_test::Entries(u"LPT2").empty());
}

// The language monitor's value counts while it fits a 20-byte buffer: a
// process then opens the monitor's device for the port, else the plain one
// (seen in the trace of an open that finds no device).
TEST_F(RootTest, TheLanguageMonitorsValueCountsUpToTwentyBytes) {
  const char16_t kKey[] = u"System\\CurrentControlSet\\Control\\Print\\Monitors\\CVK4 Language Monitor";
  const auto iodbg = win::ProfilePath(u"iodbg.ini");
  ASSERT_EQ(win::ProfileSet(iodbg, u"DebugMsg", u"VCM", u"1"), win::Status::Ok);
  ASSERT_EQ(win::ProfileSet(iodbg, u"DebugMsg", u"LogFile", u"portlink.log"), win::Status::Ok);
  const fs::path log = win::DrivePath("portlink.log");
  struct Row {
    const char* what;
    win::RegValue value;
    const char* device;
  };
  auto binary = [](size_t n) {
    win::RegValue v;
    v.type = win::RegType::Binary;
    v.bytes.assign(n, 1);
    return v;
  };
  auto text = [](size_t n) {
    win::RegValue v;
    v.text.assign(n, u'e');
    return v;
  };
  const Row rows[] = {{"20 bytes", binary(20), "FileName=\\\\.\\CVK42 "},
                      {"21 bytes", binary(21), "FileName=\\\\.\\LPT2 "},
                      {"9 characters and the NUL", text(9), "FileName=\\\\.\\CVK42 "},
                      {"10 characters and the NUL", text(10), "FileName=\\\\.\\LPT2 "}};
  int tag = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", kKey, u"CVK4ECP", row.value), win::Status::Ok);
    fs::remove(log);
    Opener o(root(), "LPT2", -1, std::to_string(++tag));
    EXPECT_EQ(o.handle(), 0u);
    std::stringstream lines;
    lines << std::ifstream(log).rdbuf();
    EXPECT_NE(lines.str().find(row.device), std::string::npos) << lines.str();
    o.Kill();
  }
}

TEST_F(RootTest, AMalformedOrFullTableRefusesTheOpen) {
  par::Device device("LPT3");
  bool created = false;
  auto table = win::SharedSection::Open(u"MapFile_LPT3", portlink::kTableBytes, &created);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->Commit(0, portlink::kTableBytes), win::Status::Ok);
  struct Case {
    const char* what;
    uint32_t step;
    size_t entries;
  } cases[] = {{"a step other than 36", 40, 2}, {"every slot in use", 36, portlink::kMaxEntries}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(table->data(), 0, portlink::kTableBytes);
    for (size_t i = 0; i < c.entries; ++i) {
      portlink::SharedPortEntry e;
      e.owner_process = Self();
      e.owner_handle = 0x100;
      e.step = c.step;
      e.end_offset = static_cast<uint32_t>((i + 1) * 36);
      e.next = i + 1 < c.entries ? e.end_offset : 0;
      portlink::StoreEntry(table->data(), i * 36, e);
    }
    EXPECT_EQ(VCOMM_OpenCommW(u"LPT3", -1), 0u);
  }
  EXPECT_TRUE(device.Log().empty());
}

}  // namespace
