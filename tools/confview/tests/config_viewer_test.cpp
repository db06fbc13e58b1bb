/*
 * Tests the viewer at three levels. The section tests build entries from fixed facts and printers
 * and compare them with the file's text and with the lines listed from it. The layout test needs
 * no file and calls LayOutPages directly. The window test opens the real sheet over printers added
 * to the spooler, then prints the file and looks for the page images.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/print_dc.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"
#include "tools/confview/config_viewer.h"
#include "tools/confview/lib/config_file.h"
#include "tools/confview/lib/print_layout.h"

namespace {

namespace fs = std::filesystem;
using Viewer = testing_support::RootTest;

// Fixed values make the expected text independent of the computer running the test. No drives are
// set, so the section has just its thirteen fixed entries.
SystemFacts FixedFacts() {
  SystemFacts f;
  f.platformId = 2;
  f.major = 4;
  f.minor = 0;
  f.servicePack = u"";
  f.processorType = 586;
  f.processors = 2;
  f.mmx = true;
  f.windowsDir = u"C:\\WINNT";
  f.tempDir = u"C:\\TEMP";
  f.country = u"United States";
  f.language = u"English";
  f.totalPhysKB = 65536;
  f.availPhysKB = 20480;
  f.totalPageKB = 131072;
  f.availPageKB = 98304;
  return f;
}

// A file that cannot be read counts as empty text, so a comparison fails with a readable
// difference.
std::string FileText() { return win::ReadFile(win::ProfilePath(kConfigFile)).value_or(""); }

TEST_F(Viewer, SystemSectionForFixedFactsWithoutFixedDrives) {
  ASSERT_TRUE(RewriteSection(kSystemSection, SystemInformation(FixedFacts())));
  // The whole file is compared, which also checks the order of the keys, the line ends and that no
  // other section is present.
  EXPECT_EQ(FileText(),
            "[SYSTEM INFORMATION]\r\n"
            "Operating System=Windows NT\r\n"
            "Windows Version=4.0 [No service pack]\r\n"
            "Processor=586 or Higher\r\n"
            "Number of processors=2\r\n"
            "MMX support=Yes\r\n"
            "Windows directory=C:\\WINNT\r\n"
            "TEMP directory=C:\\TEMP\r\n"
            "Country=United States\r\n"
            "Language=English\r\n"
            "Total physical memory=65536 KB\r\n"
            "Available physical memory=20480 KB\r\n"
            "Total virtual memory=131072 KB\r\n"
            "Available virtual memory=98304 KB\r\n");
}

TEST_F(Viewer, SystemFactsTable) {
  // Each row changes one fact and names the single key to look at with its expected value. The
  // lambdas capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* what;
    void (*change)(SystemFacts&);
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {"older platform", [](SystemFacts& f) { f.platformId = 1; }, u"Operating System", u"Invalid"},
      {"service pack", [](SystemFacts& f) { f.servicePack = u"Service Pack 6"; }, u"Windows Version",
       u"4.0 [Service Pack 6]"},
      {"386", [](SystemFacts& f) { f.processorType = 386; }, u"Processor", u"386"},
      {"486 has no MMX", [](SystemFacts& f) { f.processorType = 486; }, u"MMX support", u"No"},
      {"MIPS", [](SystemFacts& f) { f.processorType = 4000; }, u"Processor", u"MIPS"},
      {"ALPHA", [](SystemFacts& f) { f.processorType = 21064; }, u"Processor", u"ALPHA"},
      {"other", [](SystemFacts& f) { f.processorType = 601; }, u"Processor", u"Unknown"},
      {"no TEMP", [](SystemFacts& f) { f.tempDir.clear(); }, u"TEMP directory", u"Invalid"},
      {"a drive", [](SystemFacts& f) { f.fixedDrives = {{u'C', 1024, 4096}}; }, u"Available space in drive C:",
       u"1024 KB  [Capacity=4096 KB]"},
  };
  for (const Case& k : cases) {
    // Every case starts from fresh facts, so no change carries over into the next row.
    SystemFacts f = FixedFacts();
    k.change(f);
    const IniEntries entries = SystemInformation(f);
    // Without this flag a key that is missing altogether would pass unnoticed, as no value would
    // be compared.
    bool found = false;
    for (const auto& [key, value] : entries)
      if (key == k.key) {
        found = true;
        EXPECT_EQ(value, k.value) << k.what;
      }
    EXPECT_TRUE(found) << k.what;
  }
  // At most 26 drive texts are kept.
  for (size_t n : {26u, 27u}) {
    // The counts lie on both sides of the limit. The 27th drive gets the character after Z, which
    // does no harm because SystemInformation does not check letters.
    SystemFacts f = FixedFacts();
    f.fixedDrives.clear();
    for (size_t i = 0; i < n; ++i) f.fixedDrives.push_back({char16_t(u'A' + i), 1, 2});
    size_t drives = 0;
    for (const auto& [key, value] : SystemInformation(f))
      if (key.rfind(u"Available space in drive", 0) == 0) ++drives;
    EXPECT_EQ(drives, 26u) << n;
  }
}

TEST_F(Viewer, DriverSectionSplitsAtTheFirstDashAndListsPrintersUnderTheirHeader) {
  // The second printer has a dash in its name and backslashes in its port, so it meets both cuts
  // that DriverInformation makes.
  const std::vector<ListedPrinter> printers = {
      {u"Office", u"WinPrint", u"LPT1:"},
      {u"Colour-Laser - 2", u"WinPrint", u"\\\\srv\\queue"},
  };
  const IniEntries entries = DriverInformation(u"Office,CV Brevant C10 Printer,LPT1:", printers);
  // Two fixed entries come first, then one for each of the two printers.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (IniEntries::value_type{u"Default printer", u"Office,LPT1:"}));
  EXPECT_EQ(entries[1], (IniEntries::value_type{u"Printers installed", u" "}));
  // The blanks around the dash stay with the key and the value at this stage; they are gone once
  // the entry has been through the file and ListSection.
  EXPECT_EQ(entries[2], (IniEntries::value_type{u"1. Office ", u" WinPrint,LPT1:"}));
  EXPECT_EQ(entries[3], (IniEntries::value_type{u"2. Colour", u"Laser - 2 - WinPrint,"})) << "cut at the backslash";

  ASSERT_TRUE(RewriteSection(kDriverSection, entries));
  const SectionListing listing = ListSection(kDriverSection);
  // The header gets a blank line before it and ends the numbering by ListSection: the numbers on
  // the printer lines come from their keys.
  EXPECT_EQ(listing.lines, (std::vector<std::u16string>{
                               u"ITEM:  \tVALUE: ",
                               u"1. Default printer \tOffice,LPT1:",
                               u" ",
                               u"Printers installed: ",
                               u"1. Office - WinPrint,LPT1:",
                               u"2. Colour - Laser - 2 - WinPrint,",
                               u" ",
                           }));
  // The prefix is 20 characters long: 3 for the number, 15 for the key, then a blank and the tab.
  // The printer lines do not count towards it.
  EXPECT_EQ(listing.longestPrefix, std::u16string(u"1. Default printer \t").size());

  // Equal names are no obstacle, since each entry gets its own number; 25 printers leave 20
  // entries after the two fixed ones.
  std::vector<ListedPrinter> many(25, ListedPrinter{u"P", u"WinPrint", u"LPT1:"});
  EXPECT_EQ(DriverInformation(u"P,d,LPT1:", many).size(), 2u + 20u) << "at most 20 printers";
}

TEST(PrintLayout, LinesAreCutToTheWidthAndPagesHoldTheirCount) {
  // At four characters a line the long text becomes "abcd", "efgh" and "ij". With three lines a
  // page, "[S]" and the first two pieces fill page one, and the rest opens page two along with the
  // blank line and "xy".
  const auto pages = LayOutPages(u"[S]\r\nabcdefghij\n\nxy\r\n", 4, 3);
  ASSERT_EQ(pages.size(), 2u) << "the last line feed ends the last line";
  EXPECT_EQ(pages[0], (PrintedPage{u"[S]", u"abcd", u"efgh"}));
  EXPECT_EQ(pages[1], (PrintedPage{u"ij", u"", u"xy"}));
  // A width of zero could never use up the text, so it has to give no pages at all.
  EXPECT_TRUE(LayOutPages(u"abc", 0, 3).empty());
  EXPECT_EQ(LayOutPages(u"abc", 10, 1).size(), 1u);
}

// Gives each window test a loaded resource module, two printers and a default printer. The base
// class is set up first and torn down last, around everything done here.
class ViewerUi : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(CSLoadLibrary(u"RESPACK.DLL", &respack_), 0);
    // The model name is stored as registry text: two bytes for each character, low byte first,
    // with the closing zero included. The letter C becomes 0x43 0x00.
    std::vector<uint8_t> model;
    for (char16_t ch : std::u16string(u"CV Brevant C10 Printer") + u'\0')
      model.push_back(uint8_t(ch)), model.push_back(uint8_t(ch >> 8));
    ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"CV Brevant C10 Printer", {},
                               {{u"Printer Model Name", spl::REG_SZ, model}}}),
              0u);
    // The dash in this name makes the window test cover the cut between key and value too.
    ASSERT_EQ(spl::AddPrinter({u"Colour-Laser", u"LPT2:", u"Other Driver", {}, {}}), 0u);
    // All three parts are needed: PrintConfigFile refuses a text with fewer than two commas.
    ASSERT_EQ(CISWriteProfileString(u"windows", u"device", u"Office,CV Brevant C10 Printer,LPT1:"), 0);
  }
  void TearDown() override {
    CSFreeLibrary(respack_);
    RootTest::TearDown();
  }
  static fs::path Snapshot(const std::string& name) {
    const auto dir = testing_support::TestBinDir() / "snapshots";
    // The folder is made on demand, so the tests can write their images without any preparation.
    fs::create_directories(dir);
    return dir / name;
  }
  CSModule respack_ = nullptr;
};

TEST_F(ViewerUi, BothPagesListTheirSectionsAndPrintTheFile) {
  // Only the system facts are fixed; the driver page reads its printers from the spooler, which
  // holds the two added in SetUp.
  auto viewer = OpenViewer(respack_, FixedFacts());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(ui::GetWindowText(viewer->hwnd()), u"CV Brevant Info");
  char16_t class_name[32] = {};
  ui::GetClassNameW(viewer->hwnd(), class_name, 32);
  EXPECT_EQ(std::u16string(class_name), kViewerClass);
  EXPECT_EQ(viewer->SystemPage().caption(), u"System");
  EXPECT_EQ(viewer->DriverPage().caption(), u"Printers");

  const ui::HWND list = ui::GetDlgItem(viewer->DriverPage().hwnd(), ConfigPage::kList);
  // The seven lines are the heading, the default printer, a blank, the header, two printers and
  // the closing blank.
  EXPECT_EQ(ui::SendMessageW(list, ui::LB_GETCOUNT, 0, 0), 7);
  // Both sections are in the file already, because the pages wrote them while the sheet was being
  // constructed.
  const std::string text = win::ReadFile(win::ProfilePath(kConfigFile)).value_or("");
  EXPECT_NE(text.find("[SYSTEM INFORMATION]"), std::string::npos);
  // The profile file keeps keys and values without their outer blanks.
  EXPECT_NE(text.find("[DRIVER INFORMATION]\r\nDefault printer=Office,LPT1:\r\nPrinters installed=\r\n"
                      "1. Office=WinPrint,LPT1:\r\n2. Colour=Laser - WinPrint,LPT2:\r\n"),
            std::string::npos)
      << text;

  for (int i = 0; i < 2; ++i) {
    // Each page is brought to the front before its picture is taken; the pictures are numbered
    // 5060 and 5061.
    viewer->Activate(i);
    EXPECT_TRUE(win::Ok(ui::SnapshotWindow(viewer->hwnd(), Snapshot("confview_page_" + std::to_string(5060 + i) +
                                                                   ".png"))));
  }

  // Prints the file the open viewer wrote, on the printer named by the device text from SetUp.
  ASSERT_TRUE(PrintConfigFile());
  const fs::path folder = ui::PrintedPagesFolder(u"Office");
  EXPECT_TRUE(fs::exists(folder / "1-1.png"));
  EXPECT_FALSE(fs::exists(folder / "1-2.png")) << "the file fits one page";
  // Put in place whole: another test run of this build may write it too.
  EXPECT_TRUE(win::Ok(win::WriteFileAtomic(Snapshot("confview_printed_page.png"),
                                           win::ReadFile(folder / "1-1.png").value_or(""))));

  // Without a default printer nothing is printed.
  ASSERT_EQ(CISWriteProfileString(u"windows", u"device", u"Gone,drv,LPT3:"), 0);
  EXPECT_FALSE(PrintConfigFile());
}

}  // namespace
