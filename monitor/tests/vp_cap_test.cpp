/*
 * Exercises the capability objects that answer a printer model's queries from its CVC file.
 * VPCapGetPointer finds the model for a printer and port, checks the file and hands out a cached
 * object; the queries then read tables from that file. One group of tests uses the build's own
 * files, another writes small images with CapImage, so that the expected numbers can be read off
 * the test. A file must be in the drivers directory before its object is requested, and
 * VPCapCacheEnd must run before a changed file can give a new object. Failures show up as a
 * returned status, a status logged in the Common store and, for malformed files, a message box.
 */
#include "monitor/vp_cap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "comsvc/cis_store.h"
#include "engine/common/per_printer.h"
#include "platform/spooler/printer_table.h"
#include "monitor/tests/cap_test_support.h"

namespace {

using captest::Boxes;
using captest::CapImage;

class VPCapTest : public captest::CapTest {
 protected:
  // Reads the status from the Common store. It can be more exact than the returned one:
  // VPCapGetPointer returns -4 both for a missing and for a malformed file, while the log holds
  // -804 or -805.
  int32_t LastLoggedStatus() {
    CISErr err = 0;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    return int32_t(common.RetrieveDWord(u"ErrorGlobalReturn"));
  }
};

// ---- the build's capability files ---------------------------------------

struct ModelCase {
  const char16_t* name;
  const char16_t* file_model;  // the model name the file states
  uint16_t index;              // the index the file holds
};

// The C11 row is the one where name and file disagree: GetRealName must give C11, while
// GetModelName and GetPrinterIndex answer B87 and 0 from the shared file.
constexpr ModelCase kModels[] = {
    {u"CV Brevant B87 Printer", u"CV Brevant B87 Printer", 0},
    {u"CV Brevant C10 Printer", u"CV Brevant C10 Printer", 1},
    {u"CV Brevant C11 Printer", u"CV Brevant B87 Printer", 0},  // shares model 0's file
    {u"QRT VX40 Printer", u"QRT VX40 Printer", 3},
    {u"CV Brevant C12 Printer", u"CV Brevant C12 Printer", 4},
    {u"CV Pellam Printer", u"CV Pellam Printer", 5},
};

TEST_F(VPCapTest, EveryModelAnswersEveryQueryFromItsFile) {
  for (const ModelCase& m : kModels) {
    SCOPED_TRACE(std::string(m.name, m.name + std::char_traits<char16_t>::length(m.name)));
    VPCapabilities* caps = Model(m.name);
    ASSERT_NE(caps, nullptr);

    Version v;
    EXPECT_EQ(caps->GetVPCVersion(&v), 0);
    EXPECT_EQ(v.version, 13u);
    char16_t text[80];
    ASSERT_EQ(caps->GetModelName(text, 80), 0);
    EXPECT_EQ(std::u16string(text), m.file_model);
    ASSERT_EQ(caps->GetRealName(text, 80), 0);
    EXPECT_EQ(std::u16string(text), m.name);
    ASSERT_EQ(caps->GetFriendlyName(text, 80), 0);
    EXPECT_EQ(std::u16string(text), m.name);
    ASSERT_EQ(caps->GetPrtResFileName(text, 32), 0);
    EXPECT_GT(std::u16string(text).size(), 4u);
    // 99 is no model's index, so the check fails if the call leaves the variable alone.
    uint16_t index = 99, dotwell = 0;
    EXPECT_EQ(caps->GetPrinterIndex(&index), 0);
    EXPECT_EQ(index, m.index);
    EXPECT_EQ(caps->GetDotwellIndex(&dotwell), 0);

    BASICINFO basic;
    EXPECT_EQ(caps->GetBasicInfo(&basic), 0);
    EXPECT_EQ(basic.word1, 0);  // two-sided documents allowed
    EXPECT_EQ(basic.word2, 1);  // no pen check
    DEFAULTS defaults;
    EXPECT_EQ(caps->GetDefaults(&defaults), 0);
    EXPECT_EQ(defaults.word & 0xFFFF, 22u);
    EncapsulatorData enc;
    // A sentinel placed in the caller's own field before the call. Finding it again afterwards
    // shows that GetEncapsulatorData fills the structure around it and does not clear it.
    enc.value[6] = 0xABCD;  // value 7 belongs to the caller
    EXPECT_EQ(caps->GetEncapsulatorData(&enc), 0);
    EXPECT_EQ(enc.value[7], 4u);  // SCP encapsulator
    EXPECT_EQ(enc.value[9] & 0xFFFF, m.index);
    EXPECT_EQ(enc.value[3] & 1u, 1u);  // blank rows advance the paper
    EXPECT_EQ(enc.value[6], 0xABCDu);
    DataCommPathData path;
    EXPECT_EQ(caps->GetDataCommPathData(&path), 0);
    EXPECT_EQ(path.flags2 & 4u, 4u);  // the job opens the path and starts the device job
    PAPERINFO info;
    EXPECT_EQ(caps->GetPaperInfo(&info), 0);
    EXPECT_EQ(info.value2, 0x0A000000u);
    LINKINFO links;
    EXPECT_EQ(caps->GetLinkInfo(&links), 0);
    EXPECT_NE(links.file[0][0], 0);
    UISETTINGS ui;
    EXPECT_EQ(caps->GetUISettings(&ui), 0);
    uint32_t flags = 0;
    EXPECT_EQ(caps->GetUIFlags(&flags), 0);
    EXPECT_EQ(flags, uint32_t{ui.flags});
    uint16_t billboard = 0;
    EXPECT_EQ(caps->GetBillBoardTemplate(&billboard), 0);
    EXPECT_EQ(billboard, 3999);
    uint16_t templates[10];
    EXPECT_EQ(caps->GetUITemplates(templates, 10), 0);
    // Works out to 5952 for the model with index 3 and to 187 for the others.
    EXPECT_EQ(templates[0], 187 + (m.index == 3 ? 5952 - 187 : 0));
    char16_t video[14];
    EXPECT_EQ(caps->FindVideo(301, video, 14), 0);
    EXPECT_EQ(std::u16string(video), u"CLEANPEN.AVI");

    EventInfo page_done;
    ASSERT_EQ(caps->GetEventInfo(5, &page_done), 0);
    EXPECT_EQ(page_done.error_code, 0x30000000u);
    EXPECT_EQ(page_done.value3, 2u);  // leaves the list once reported

    // Kinds 4 to 7 are the accepted ones. The sevens are there to be overwritten: offset must come
    // back as 0 and present as 1, except for kind 7, which these files do not hold and which still
    // returns 0.
    for (uint16_t kind = 4; kind <= 7; ++kind) {
      GPDPARAMS p{kind, 7, 7, 7};
      EXPECT_EQ(caps->GetPrinterDataStats(&p), 0);
      EXPECT_EQ(p.offset, 0);
      EXPECT_EQ(uint32_t{p.present}, kind == 7 ? 0u : 1u);
    }

    // Letter and A4 at every resolution the engine asks for, both ways.
    for (uint16_t paper : {0, 3, 17, 18, 19})
      for (uint16_t res : {300, 600, 2400})
        for (uint16_t orientation : {1, 2}) {
          PAPERFORMAT f;
          EXPECT_EQ(caps->GetPaperFormat(&f, paper, res, res, orientation, 2550, 3300), 0) << paper;
        }
    PAPERLIST list{};
    EXPECT_EQ(caps->GetPaperList(&list), 0);
    EXPECT_GE(list.count, 10);
    for (size_t i = 0; i < list.count; ++i)
      for (uint16_t res : {300, 600})
        for (uint16_t orientation : {1, 2}) {
          PAPERFORMAT f;
          ASSERT_EQ(caps->GetPaperFormat(&f, uint16_t(list.ids[i]), res, res, orientation, 0, 0), 0) << list.ids[i];
          // The margins must leave a printable area in both directions; equality would mean a page
          // of zero dots.
          EXPECT_GT(f.width, f.left + f.right);
          EXPECT_GT(f.height, f.top + f.bottom);
          uint16_t pages = 0;
          EXPECT_EQ(caps->GetBillboardMaxSize(&pages, uint16_t(list.ids[i]), 0, 0), 0);
          EXPECT_GE(pages, 1);
        }
    uint16_t pages = 0;
    EXPECT_EQ(caps->GetBillboardMaxSize(&pages, 0, 0, 0), 0);
    EXPECT_EQ(pages, 5);
  }
}

// The media table and print modes keep the rules of the print road: the
// default media is there, every media's print modes hold the formats the
// back end sweeps, and the drawing resolution divides the layers'.
TEST_F(VPCapTest, EveryMediaHasPrintModesTheRoadCanPrint) {
  for (const ModelCase& m : kModels) {
    VPCapabilities* caps = Model(m.name);
    ASSERT_NE(caps, nullptr);
    GPDPARAMS stats{6, 0, 0, 0};
    ASSERT_EQ(caps->GetPrinterDataStats(&stats), 0);
    // A media record is 20 bytes long, and the loop below steps by that size, so a remainder would
    // make it read across a record's end.
    ASSERT_EQ(stats.size % 20, 0);
    std::vector<uint8_t> media(stats.size);
    // The structure filled by GetPrinterDataStats is passed on as the request, so offset and size
    // describe exactly the whole table and the buffer has just that size.
    ASSERT_EQ(caps->GetPrtData(&stats, media.data(), uint32_t(media.size())), 0);
    bool plain = false;
    for (size_t i = 0; i < media.size(); i += 20) {
      // Each record starts with its media code, low byte first. The default media 0x0C00 is the
      // bytes 00 0C.
      const uint16_t code = uint16_t(media[i] | media[i + 1] << 8);
      SCOPED_TRACE(code);
      plain = plain || code == 0x0C00;
      // 7 is no quality, so IsValidMediaType has to replace it with the media's default, which
      // must lie between 0 and 2.
      uint16_t q = 7;
      EXPECT_EQ(caps->IsValidMediaType(code, &q), 1);
      EXPECT_LE(q, 2);
      for (uint16_t quality = 0; quality <= 2; ++quality) {
        Res_2d gdi;
        ASSERT_EQ(caps->GetGDIRes(code, quality, 0, &gdi), 0);
        EXPECT_EQ(gdi.x, 300);
        for (uint16_t content = 10; content <= 12; ++content)
          for (uint16_t pen : {20, 21, 22, 24}) {
            PrintMode pm;
            ASSERT_EQ(caps->GetPrintMode(&pm, code, content, quality, pen), 0);
            // Reads a 16-bit value, low byte first, at a byte offset into the print mode record.
            auto u16 = [&pm](size_t at) { return uint16_t(pm.bytes[at] | pm.bytes[at + 1] << 8); };
            // The number is made of content, quality and pen. Content 12, quality 2 and pen 22
            // give 1200 + 20 + 2 = 1222. Pen 24 counts as pen 21, so content 10, quality 0 and pen
            // 24 give 1001.
            EXPECT_EQ(u16(2), content * 100 + quality * 10 + (pen == 24 ? 1 : pen - 20));
            EXPECT_EQ(u16(4), 600);  // black layer and black plane at 600 dpi, one bit
            EXPECT_EQ(u16(8), 1);
            EXPECT_EQ(u16(52), 600);
            EXPECT_EQ(u16(56), 1);
            EXPECT_GT(u16(16), 0);  // bands to split the page into
            const uint16_t planes = u16(46);
            // Pen 20 prints with the black plane alone and must have no colour layer; pens 21, 22
            // and 24 need four planes.
            if (pen == 20) {
              EXPECT_EQ(planes, 1);
              EXPECT_EQ(u16(14), 0);
            } else {
              ASSERT_EQ(planes, 4);
              EXPECT_EQ(u16(62), 300);  // colour planes at 300 dpi
              // Only these two media have a one-bit colour mode, and only at quality 2. Their
              // other qualities, and all qualities of the remaining media, keep depth 32 and layer
              // value 64.
              const bool quick = (code == 0x0C00 || code == 0x2C0B) && quality == 2;
              EXPECT_EQ(u16(66), quick ? 1 : 32) << "colour depth";
              EXPECT_EQ(u16(14), quick ? 1 : 64) << "colour layer";
            }
          }
      }
    }
    EXPECT_TRUE(plain) << "the default media 3072 must be there";
  }
}

// ---- validation ------------------------------------------------------------

TEST_F(VPCapTest, UnknownModelOrMissingFileGivesNoObjectAndNoBox) {
  // Starts as a non-null value so that the next check proves a failed call sets the caller's
  // pointer to null.
  VPCapabilities* caps = reinterpret_cast<VPCapabilities*>(1);
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"Some Other Printer", u""), -4);
  EXPECT_EQ(caps, nullptr);
  EXPECT_EQ(LastLoggedStatus(), -804);

  std::filesystem::remove(root() / "drivers" / "MODCAP4.CVC");
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Brevant C12 Printer", u""), -4);
  EXPECT_EQ(LastLoggedStatus(), -804);
  // An unknown model and a missing file are only logged. The message box is kept for a file that
  // exists but is malformed.
  EXPECT_TRUE(Boxes().empty());
}

// One way to damage a good file. The function gets the finished bytes, so lengths and counts are
// not recomputed after its change, and a case must adjust them itself if another check would
// otherwise refuse the file first.
struct BadFile {
  const char* what;
  void (*spoil)(CapImage&, std::vector<uint8_t>&);
};

const BadFile kBadFiles[] = {
    {"version 12", [](CapImage&, std::vector<uint8_t>& b) { b[0] = 12; }},
    {"length off by one", [](CapImage&, std::vector<uint8_t>& b) { b[2] ^= 1; }},
    {"start mark", [](CapImage&, std::vector<uint8_t>& b) { b[52] = 0; }},
    {"end mark", [](CapImage&, std::vector<uint8_t>& b) { b[52 + 1543] = 0; }},
    {"truncated header", [](CapImage&, std::vector<uint8_t>& b) { b.resize(30); }},
    {"truncated block",
     [](CapImage&, std::vector<uint8_t>& b) {
       b.resize(1000);
       // The header's length field is set to the new size, 1000 = 0x03E8, stored as E8 03. The
       // length check then passes, and what is left to refuse is the block, whose end mark lies at
       // byte 52 + 1543 = 1595.
       b[2] = uint8_t(1000), b[3] = uint8_t(1000 >> 8);
     }},
    {"paper table past the end",
     [](CapImage&, std::vector<uint8_t>& b) {
       b[10] = 0xF0, b[11] = 0xFF;  // offset 65520, far past the end
       // One paper with a table of 26 bytes is a matching pair, which leaves the offset as the
       // only wrong value.
       b[12] = 1, b[14] = 26;
     }},
    {"print modes past the end", [](CapImage&, std::vector<uint8_t>& b) { b[9] = 0xFF; }},
    {"33 papers",
     [](CapImage&, std::vector<uint8_t>& b) {
       // The count and the size agree here, 33 x 26 = 858 bytes, so it is the limit of 32 papers
       // that refuses the file. AFullTableListsEveryPaper shows that 32 are accepted.
       b[12] = 33;
       b[14] = uint8_t(33 * 26), b[15] = uint8_t((33 * 26) >> 8);
     }},
    {"paper size larger than its count",
     [](CapImage&, std::vector<uint8_t>& b) { b[14] = 52; }},
    {"media size not a multiple of 20", [](CapImage&, std::vector<uint8_t>& b) { b[20] = 19; }},
};

TEST_F(VPCapTest, MalformedFilesAreRefusedWithTheMessageBox) {
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.what);
    // Each round starts with an empty cache and a fresh script, because the checks below expect
    // exactly one box, and it must belong to this round's file.
    VPCapCacheEnd();
    ui::test::ClearScript();
    ui::test::AnswerMessageBoxes({ui::IDCANCEL});
    CapImage img;
    // A small valid file with one paper, one media and the print modes of one class. It has to be
    // good before the damage, or a case could be refused for a reason other than the one it names.
    img.Papers({{0, 20400, 26400, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90}});
    img.Media({{0x0C00, 0, 2, 0, 16, 16, 16}});
    img.PrintModes(1);
    std::vector<uint8_t> bytes = img.Bytes();
    bad.spoil(img, bytes);
    WriteDriverFile("MODCAP1.CVC", bytes);

    VPCapabilities* caps = nullptr;
    EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Brevant B87 Printer", u""), -4);
    EXPECT_EQ(caps, nullptr);
    EXPECT_EQ(LastLoggedStatus(), -805);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, u"Invalid CVC file");
    EXPECT_EQ(Boxes()[0].caption, u"VPCapabilities");
    EXPECT_EQ(Boxes()[0].type, ui::MB_OK);
    EXPECT_EQ(Boxes()[0].owner, nullptr);
    EXPECT_EQ(Boxes()[0].answer, ui::IDCANCEL) << "the scripted answer reaches the box";
  }
}

TEST_F(VPCapTest, OnlyTheLow16BitsOfTheSizeAreCompared) {
  CapImage img;
  std::vector<uint8_t> bytes = img.Bytes();
  // Adding 65536 bytes leaves the low 16 bits of the size as they were, so the length in the
  // header still matches and the longer file is accepted.
  bytes.resize(bytes.size() + 65536, 0);
  WriteDriverFile("MODCAP1.CVC", bytes);
  EXPECT_NE(Model(u"CV Brevant B87 Printer"), nullptr);
  EXPECT_TRUE(Boxes().empty());
}

// A file that shrinks after it was opened: reads stay inside the file.
TEST_F(VPCapTest, AreasThatLeaveTheFileLaterAreRefusedOnRead) {
  CapImage img;
  img.Papers({{0, 20400, 26400, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90}});
  img.Media({{0x0C00, 0, 2, 0, 16, 16, 16}});
  img.PrintModes(1);
  std::vector<uint8_t> bytes = img.Bytes();
  WriteDriverFile("MODCAP1.CVC", bytes);
  VPCapabilities* caps = Model(u"CV Brevant B87 Printer");
  ASSERT_NE(caps, nullptr);
  // 1600 bytes still hold the header and the block, which ends at byte 1595. The object already
  // exists and passed its checks against the longer file, so the queries themselves must notice
  // that their tables are gone and return -805.
  bytes.resize(1600);  // the tables now lie past the end
  WriteDriverFile("MODCAP1.CVC", bytes);

  PrintMode pm;
  EXPECT_EQ(caps->GetPrintMode(&pm, 0x0C00, 10, 0, 20), -805);
  PAPERFORMAT f;
  EXPECT_EQ(caps->GetPaperFormat(&f, 0, 300, 300, 1, 0, 0), -805);
}

TEST_F(VPCapTest, DataRequestsStayInsideTheDataAndTheBuffer) {
  VPCapabilities* caps = Model(u"CV Brevant C12 Printer");
  ASSERT_NE(caps, nullptr);
  // For kind 6 this gives the size of the media table, the figure from which the requests below
  // are built.
  GPDPARAMS stats{6, 0, 0, 0};
  ASSERT_EQ(caps->GetPrinterDataStats(&stats), 0);
  std::vector<uint8_t> buf(stats.size);
  // Starting at 20 and asking for the full size runs 20 bytes past the end of the data. The buffer
  // is large enough, so the refusal comes from the range alone.
  GPDPARAMS past{6, 20, stats.size, 1};
  EXPECT_EQ(caps->GetPrtData(&past, buf.data(), uint32_t(buf.size())), -4);
  GPDPARAMS whole{6, 0, stats.size, 1};
  // Now the range is right and the buffer is one byte short. The next line repeats the request
  // with the true size and succeeds, which pins the limit to the byte.
  EXPECT_EQ(caps->GetPrtData(&whole, buf.data(), uint32_t(buf.size()) - 1), -4);
  EXPECT_EQ(caps->GetPrtData(&whole, buf.data(), uint32_t(buf.size())), 0);
  GPDPARAMS bad_kind{3, 0, 1, 1};
  EXPECT_EQ(caps->GetPrtData(&bad_kind, buf.data(), 1), -4);
  EXPECT_EQ(caps->GetPrinterDataStats(&bad_kind), -4);

  PrintMode pm;
  // One argument is wrong in each call: content 9 lies below 10 to 12, quality 3 above 0 to 2, and
  // pen 23 in the gap between 22 and 24.
  EXPECT_EQ(caps->GetPrintMode(&pm, 0x0C00, 9, 0, 20), -4);
  EXPECT_EQ(caps->GetPrintMode(&pm, 0x0C00, 10, 3, 20), -4);
  EXPECT_EQ(caps->GetPrintMode(&pm, 0x0C00, 10, 0, 23), -4);
}

// ---- queries on a file of known contents ---------------------------------------

class KnownFileTest : public VPCapTest {
 protected:
  // Writes the file before asking for the object, since the object is made from what is on disk at
  // that moment. If none comes back, the fatal assertion also keeps the test body from running
  // with a null caps_.
  void SetUp() override {
    VPCapTest::SetUp();
    CapImage img;
    img.Papers({{0, 20400, 26400, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90}});
    // media 1: class 1, default quality 2 (code 4), quality 1 replaced,
    // 150 x 150 / 300 x 300 / 600 x 600
    img.Media({{0x8001, 1, 4, 0x02, 4, 16, 64}, {0x0002, 0, 1, 0, 16, 16, 16}});
    img.PrintModes(2);
    // Each row is an event number, its priority, value3 and the error code. EventsAndTemplates
    // reads the first row back field by field.
    img.Events({{1, 50, 0, 0x11}, {5, 10, 2, 0x30000000}});
    img.Block32(1528, 0x2000);
    img.Block32(1532, 0x001 | 0x004 | 0x100);  // words 1, 5 and 9
    // Four template ids are stored, but 198 at offset 1494 is not selected. GetUITemplates must
    // skip it and return 187, 199 and 181 without a gap.
    img.Block16(1490, 187), img.Block16(1494, 198), img.Block16(1498, 199), img.Block16(1506, 181);
    // Video entries are 32 bytes apart, at 850 and 882. The name takes 28 bytes, 14 characters
    // with the closing zero, and the id follows at + 28. Text is given the block's start as well,
    // while Block32 counts from the block.
    img.Text(CapImage::kBlock + 850, u"FIRST.AVI");
    img.Block32(850 + 28, 300);
    img.Text(CapImage::kBlock + 882, u"SECOND.AVI");
    img.Block32(882 + 28, 301);
    WriteDriverFile("MODCAP1.CVC", img.Bytes());
    caps_ = Model(u"CV Brevant B87 Printer");
    ASSERT_NE(caps_, nullptr);
  }
  VPCapabilities* caps_ = nullptr;
};

TEST_F(KnownFileTest, EventsAndTemplates) {
  EventInfo e;
  ASSERT_EQ(caps_->GetEventInfo(1, &e), 0);
  EXPECT_EQ(e.priority, 50);
  EXPECT_EQ(e.error_code, 0x11u);
  // An event number in range but absent from the table is no error: the call returns 0 with the
  // number filled in and the other fields zero.
  ASSERT_EQ(caps_->GetEventInfo(63, &e), 0);  // not in the table
  EXPECT_EQ(e.event, 63u);
  EXPECT_EQ(e.priority, 0);
  EXPECT_EQ(e.value3, 0u);
  EXPECT_EQ(e.error_code, 0u);
  // Set so that the refusal of event 64 can be seen to clear the structure as well as return -803.
  e.priority = 9;
  EXPECT_EQ(caps_->GetEventInfo(64, &e), -803);
  EXPECT_EQ(e.priority, 0);

  uint16_t ids[10];
  ASSERT_EQ(caps_->GetUITemplates(ids, 10), 0);
  EXPECT_EQ(std::vector<uint16_t>(ids, ids + 4), (std::vector<uint16_t>{187, 199, 181, 0}));
  // The closing zero needs a slot of its own, so room for two yields only the first of the three
  // ids.
  ASSERT_EQ(caps_->GetUITemplates(ids, 2), 0);  // no room beyond the count
  EXPECT_EQ(ids[0], 187);
  EXPECT_EQ(ids[1], 0);

  char16_t name[14];
  EXPECT_EQ(caps_->FindVideo(301, name, 14), 0);
  EXPECT_EQ(std::u16string(name), u"SECOND.AVI");
  // An unknown id returns -16 and empties the buffer, so the name found by the call before does
  // not linger.
  EXPECT_EQ(caps_->FindVideo(302, name, 14), -16);
  EXPECT_EQ(name[0], 0);
}

TEST_F(KnownFileTest, MediaQualitiesResolutionsAndPrintModes) {
  uint16_t q = 0;
  EXPECT_EQ(caps_->IsValidMediaType(0x8001, &q), 1);
  EXPECT_EQ(q, 0);
  q = 1;  // replaced on this media by its default (code 4: quality 2)
  EXPECT_EQ(caps_->IsValidMediaType(0x8001, &q), 1);
  EXPECT_EQ(q, 2);
  // Quality 3 is out of range and becomes this media's default, which its record gives as code 1,
  // meaning quality 0.
  q = 3;
  EXPECT_EQ(caps_->IsValidMediaType(0x0002, &q), 1);
  EXPECT_EQ(q, 0);
  q = 1;  // unknown media: the first record's default
  EXPECT_EQ(caps_->IsValidMediaType(0x7777, &q), 0);
  EXPECT_EQ(q, 2);

  struct {
    uint16_t media, quality;
    uint32_t flag;
    // The rows with flag 1 show that the flag acts on quality 0 only. There a media code with the
    // top bit set gets 600, even 0x8777, which the file does not list, while 0x7777 stays at 300.
    // At quality 1 the flag changes nothing for 0x8777. Quality 3 is no error here and gives 300.
    uint16_t x, y;
  } const kRes[] = {
      {0x8001, 0, 0, 150, 150}, {0x8001, 1, 0, 300, 300}, {0x8001, 2, 0, 600, 600}, {0x8001, 3, 0, 300, 300},
      {0x8001, 0, 1, 600, 600}, {0x7777, 0, 1, 300, 300}, {0x8777, 0, 1, 600, 600}, {0x8777, 1, 1, 300, 300},
  };
  for (const auto& c : kRes) {
    Res_2d r;
    ASSERT_EQ(caps_->GetGDIRes(c.media, c.quality, c.flag, &r), 0);
    EXPECT_EQ(r.x, c.x) << c.media << " " << c.quality;
    EXPECT_EQ(r.y, c.y);
  }

  // Returns the first word of the record found, which in these built files is its position in the
  // table. A class has 3 contents x 3 qualities x 3 pens = 27 records, so (12, 2, 22) is 2 x 9 + 2
  // x 3 + 2 = 26 and class 1 starts at 27.
  auto record = [this](uint16_t media, uint16_t a, uint16_t b, uint16_t c) {
    PrintMode pm;
    EXPECT_EQ(caps_->GetPrintMode(&pm, media, a, b, c), 0);
    return pm.bytes[0] | pm.bytes[1] << 8;
  };
  EXPECT_EQ(record(0x0002, 10, 0, 20), 0);
  EXPECT_EQ(record(0x0002, 12, 2, 22), 26);
  EXPECT_EQ(record(0x8001, 10, 0, 20), 27);      // class 1
  EXPECT_EQ(record(0x7777, 11, 1, 21), 9 + 3 + 1);  // unknown media: class 0
  // Pen 24 has no record of its own and must land on the one for pen 21, here 27 + 9 + 3 + 1 = 40.
  EXPECT_EQ(record(0x8001, 11, 1, 24), record(0x8001, 11, 1, 21));
}

TEST_F(KnownFileTest, NamesMustFitTheBuffer) {
  const std::u16string name = u"CV Brevant B87 Printer";
  std::vector<char16_t> buf(name.size() + 1);
  // The size counts characters including the closing zero. The name has 22, so 22 is refused and
  // 23 is just enough.
  EXPECT_EQ(caps_->GetFriendlyName(buf.data(), uint32_t(name.size())), -4);
  EXPECT_EQ(caps_->GetFriendlyName(buf.data(), uint32_t(name.size() + 1)), 0);
  EXPECT_EQ(caps_->GetFriendlyName(nullptr, 100), -4);
}

// ---- the cache -----------------------------------------------------------------

TEST_F(VPCapTest, CacheSharesOneObjectPerPrinterAndPort) {
  VPCapabilities *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(VPCapabilities::VPCapGetPointer(a, u"CV Brevant C10 Printer", u""), 0);
  ASSERT_EQ(VPCapabilities::VPCapGetPointer(b, u"CV Brevant C10 Printer", u""), 0);
  EXPECT_EQ(a, b);
  ASSERT_EQ(VPCapabilities::VPCapGetPointer(c, u"CV Brevant C10 Printer", u"model"), 0);
  // The port is part of the cache key: the same printer on another port gets an object of its own.
  EXPECT_NE(a, c);
  // The model request names the model; the second port still reads the
  // printer's model, here the printer name.
  uint16_t index = 0;
  EXPECT_EQ(c->GetPrinterIndex(&index), 0);
  EXPECT_EQ(index, 1);
}

TEST_F(VPCapTest, CacheHoldsAHundredObjects) {
  std::vector<VPCapabilities*> seen;
  for (int i = 0; i < 100; ++i) {
    VPCapabilities* caps = nullptr;
    // The ports run from PAa to PDv, a different one for each round, so that every call has to
    // make a new object and the hundred slots fill up.
    ASSERT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Pellam Printer", (u"P" + std::u16string(1, char16_t(u'A' + i / 26)) + std::u16string(1, char16_t(u'a' + i % 26))).c_str()), 0) << i;
    seen.push_back(caps);
  }
  VPCapabilities* caps = nullptr;
  // The cache does not drop an old object to make room. The 101st request fails and sets the
  // pointer to null.
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Pellam Printer", u"one more"), -4);
  EXPECT_EQ(caps, nullptr);
  // Known ones are still handed out.
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Pellam Printer", u"PAa"), 0);
  EXPECT_EQ(caps, seen[0]);

  // Ending the cache frees every object; a new cache makes new ones.
  VPCapCacheEnd();
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Pellam Printer", u"one more"), 0);
}

TEST_F(VPCapTest, RefusedObjectsAreNotCachedSoTheFileIsTriedAgain) {
  std::filesystem::remove(root() / "drivers" / "MODCAP5.CVC");
  VPCapabilities* caps = nullptr;
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Pellam Printer", u""), -4);
  std::filesystem::create_symlink(testing_support::BuildDriversDir() / "MODCAP5.CVC",
                                  root() / "drivers" / "MODCAP5.CVC");
  // Succeeds without a VPCapCacheEnd in between, which shows that the failed request left nothing
  // in the cache.
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Pellam Printer", u""), 0);
  // An empty port is accepted, as the call above shows, but a null name or port is refused.
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, nullptr, u""), -4);
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"CV Pellam Printer", nullptr), -4);
}

// First queries from several job threads at once load each table once.
TEST_F(VPCapTest, TablesLoadOnceUnderConcurrentFirstQueries) {
  for (int round = 0; round < 20; ++round) {
    // Tables load on the first query, so each round needs a new object; otherwise only the first
    // round would test the race.
    VPCapCacheEnd();
    VPCapabilities* caps = Model(u"CV Brevant C12 Printer");
    ASSERT_NE(caps, nullptr);
    std::atomic<int> go{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        PAPERLIST list{};
        EventInfo e;
        Res_2d r;
        // Threads only count failures, and the main thread checks the sum after joining them. The
        // paper count of 16 and the priority of 75 come from this model's file; a table loaded
        // twice or read half filled could show other values.
        if (t % 3 == 0 && (caps->GetPaperList(&list) != 0 || list.count != 16)) ++failures;
        if (t % 3 == 1 && (caps->GetEventInfo(2, &e) != 0 || e.priority != 75)) ++failures;
        if (t % 3 == 2 && caps->GetGDIRes(0x0C00, 1, 0, &r) != 0) ++failures;
      });
    go = 1;
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    PAPERLIST list{};
    ASSERT_EQ(caps->GetPaperList(&list), 0);
    EXPECT_EQ(list.count, 16);
  }
}

}  // namespace

// ---- printers --------------------------------------------------------------

namespace {

// Gives the bytes of a registry string: two per character, low byte first, then a two-byte zero.
// "AB" becomes 41 00 42 00 00 00.
std::vector<uint8_t> Sz(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  b.push_back(0), b.push_back(0);
  return b;
}

class PrinterCapTest : public captest::CapTest {
 protected:
  static void AddPrinter(const std::u16string& name, const std::u16string& port, const std::u16string& model) {
    spl::PrinterRecord p{name, port, model.empty() ? u"Generic" : model, {}, {}};
    // The model is found through this printer value. With an empty model the value is left out,
    // which is how the printer named Bare gets none.
    if (!model.empty()) p.values.push_back({u"Printer Model Name", spl::REG_SZ, Sz(model)});
    ASSERT_EQ(spl::AddPrinter(p), 0u);
  }
};

TEST_F(PrinterCapTest, APrintersModelNameFindsItsFile) {
  for (size_t i = 0; i < std::size(kModels); ++i) {
    const ModelCase& m = kModels[i];
    const std::u16string printer = u"Printer " + std::u16string(1, char16_t(u'A' + i));
    const std::u16string port = u"LPT" + std::u16string(1, char16_t(u'1' + i));
    // The printer is registered on "LPT1:" but looked up as "LPT1", so the port must match without
    // its colon.
    AddPrinter(printer, port + u":", m.name);
    VPCapabilities* caps = nullptr;
    ASSERT_EQ(VPCapabilities::VPCapGetPointer(caps, printer.c_str(), port.c_str()), 0);
    char16_t text[80];
    ASSERT_EQ(caps->GetRealName(text, 80), 0);
    EXPECT_EQ(std::u16string(text), m.name);
    ASSERT_EQ(caps->GetFriendlyName(text, 80), 0);
    EXPECT_EQ(std::u16string(text), printer);
    ASSERT_EQ(caps->GetModelName(text, 80), 0);
    EXPECT_EQ(std::u16string(text), m.file_model);
    uint16_t index = 99;
    EXPECT_EQ(caps->GetPrinterIndex(&index), 0);
    EXPECT_EQ(index, m.index);
    PAPERFORMAT f;
    EXPECT_EQ(caps->GetPaperFormat(&f, 3, 600, 600, 2, 0, 0), 0);

    // The PerPrinter form reaches the same object.
    int32_t st = -1;
    // PerPrinter takes the port before the printer name, the reverse of VPCapGetPointer. Both are
    // strings, so the compiler does not notice a swap.
    PerPrinter per(&st, port.c_str(), printer.c_str());
    ASSERT_EQ(st, 0);
    VPCapabilities* again = nullptr;
    EXPECT_EQ(VPCapabilities::VPCapGetPointer(again, per), 0);
    EXPECT_EQ(again, caps);
  }
}

TEST_F(PrinterCapTest, APrinterWithoutAModelOfTheFamilyHasNoObject) {
  AddPrinter(u"Elsewhere", u"LPT1:", u"Another Maker 5");
  AddPrinter(u"Bare", u"LPT2:", u"");
  VPCapabilities* caps = nullptr;
  // One printer names a foreign model and the other has no model value. Both are ordinary printers
  // of another kind, so the request fails without a message box.
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"Elsewhere", u"LPT1"), -4);
  EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, u"Bare", u"LPT2"), -4);  // the printer name is no model
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
