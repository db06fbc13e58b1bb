// Saved pages: their records in the front-end spool file, byte for byte,
// and read back for playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <iterator>

#include "engine/spoolfil.h"
#include "gfxdrv/saved_pages.h"
#include "gfxdrv/tests/page_fixture.h"
#include "platform/win/text.h"

namespace {

using namespace gfxtest;

// Reads the low byte first, so the bytes 34 12 give 0x1234. Nothing is checked against the end of
// `b`; callers need `at + 2` bytes to be there.
uint16_t U16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
// The upper half is widened before the shift. A plain uint16_t would be promoted to int, and a
// value such as 0x8000 shifted by 16 would run into the sign bit.
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | uint32_t{U16(b, at + 2)} << 16; }

// SavePage writes records through dc->spoolFile, Finished closes that file and hands back its
// bytes, and BackEndOf turns bytes, altered or not, into a file that can be read. BackEndPage then
// makes the page that reads from it. Finished ends the writing, so pages to be saved come before
// it.
class SavedPages : public PagePlayTest {
 protected:
  void SetUp() override {
    PagePlayTest::SetUp();
    dc->savePages = 1;
    ASSERT_EQ(SFCreateFrontEndSpoolFile(dc, &dc->spoolFile, 1, nullptr, nullptr, nullptr, 0, 1, name_), 0);
    // These two bytes come ahead of the first record, which is why that record starts at offset 2
    // and not at 0.
    const uint8_t leading[2] = {1, 0};
    ASSERT_EQ(SFWriteData(dc, dc->spoolFile, 2, leading, nullptr), 2);
  }
  void TearDown() override {
    // The back ends belong to the test. The context's pointer is cleared before its file is
    // destroyed, so the base TearDown does not meet a pointer to a destroyed object.
    for (SpoolFile* f : backEnds_) {
      if (dc->spoolFile == f) dc->spoolFile = nullptr;
      SFDestroySpoolFileObject(f);
    }
    dc->spillHandle = -1;
    PagePlayTest::TearDown();
  }

  // A page recorded into the spool file: a black bar in band 2, and unless
  // `empty_colour` a red block in band 3 of the colour layer.
  DDIPage* SavePage(uint16_t n, bool black_only, bool empty_colour = false) {
    DDIPage* page = NewPage(n, 60, 4, black_only);
    // The page has 60 rows in 4 bands: three of 16 and a last one of 12. Rows 18 to 21 fall in the
    // band of rows 16 to 31, and the red block's rows 36 to 43 in the band after it.
    Rect(page, false, 4, 18, 60, 22, 0);
    if (!black_only && !empty_colour) Rect(page, true, 10, 36, 30, 44, 0x0000FF);
    // The recorders are closed before the page end is spooled, because the closing part of the
    // record holds index offsets that are settled only by then.
    EXPECT_EQ(page->CloseRecorders(dc), 0);
    EXPECT_EQ(page->SpoolPageEnd(dc), 0);
    ++dc->pageCount;
    return page;
  }
  // The spool file as it is on disk once its front end is done with it.
  Bytes Finished() {
    // The file is closed before it is read by name, so that what was written is on disk. The
    // context's pointer is dropped because the object behind it is gone.
    EXPECT_EQ(SFDestroySpoolFileObject(dc->spoolFile), 0);
    dc->spoolFile = nullptr;
    std::string path = win::ToUtf8(name_);
    // The name may hold backslashes, which are not separators for ifstream on every platform;
    // forward slashes work on Windows too.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // A back end of these bytes, made the context's spool file.
  SpoolFile* BackEndOf(const Bytes& bytes) {
    // The bytes go through a front end of their own, with no context, so the file has the form the
    // back end expects while its contents stay exactly as given.
    SpoolFile* fe = nullptr;
    char16_t name[kSFNameChars] = {};
    EXPECT_EQ(SFCreateFrontEndSpoolFile(nullptr, &fe, 1, nullptr, nullptr, nullptr, 0, 1, name), 0);
    // The count handed to SFWriteData is 16 bits wide, so longer contents go in pieces: 70000
    // bytes are written as 65535 and then 4465.
    for (size_t at = 0; at < bytes.size(); at += 0xFFFF) {
      const auto n = static_cast<uint16_t>(std::min<size_t>(bytes.size() - at, 0xFFFF));
      EXPECT_EQ(SFWriteData(nullptr, fe, n, bytes.data() + at, nullptr), n);
    }
    EXPECT_EQ(SFDestroySpoolFileObject(fe), 0);
    SpoolFile* be = nullptr;
    EXPECT_EQ(SFCreateBackEndSpoolFile(&be, name), 0);
    backEnds_.push_back(be);
    dc->spoolFile = be;
    return be;
  }
  static SavedPage* Entry(DeviceContext* dc, int i) {
    // Follows `i` links from the head, so 0 is the page saved first. A list that is too short
    // gives null.
    auto* node = static_cast<SavedPage*>(dc->savedPagesHead);
    while (node && i--) node = node->next;
    return node;
  }
  // Page n made by the back end for a record.
  DDIPage* BackEndPage(uint16_t n) {
    // Keeps the page that was current before the first replacement; later calls leave it alone.
    if (!first_) first_ = CurrentPageOf(dc);
    int32_t st = -1;
    auto* page = new DDIPage(dc, n, nullptr, &st);
    pages_.push_back(page);
    SetCurrentPage(dc, page);
    return page;
  }

  char16_t name_[kSFNameChars] = {};
  std::vector<SpoolFile*> backEnds_;
};

TEST_F(SavedPages, ARecordWithoutColourLayerByteForByte) {
  DDIPage* page = SavePage(1, true);
  const SavedPage* entry = Entry(dc, 0);
  ASSERT_NE(entry, nullptr);
  const Bytes f = Finished();
  ASSERT_EQ(U16(f, 0), 1) << "the leading field";
  // The record's size leaves out the two 4-byte offsets that close it: the black index at s + l
  // and the colour index at s + l + 4. Hence the 8 added wherever the end of a record is needed.
  const uint32_t s = entry->start, l = entry->size;
  EXPECT_EQ(s, 2u);
  EXPECT_EQ(entry->pageNumber, 1);
  ASSERT_GE(f.size(), s + l + 8u);
  EXPECT_EQ(U16(f, s + 0), 1) << "page number";
  EXPECT_EQ(U16(f, s + 2), 1) << "one recorder";
  EXPECT_EQ(U16(f, s + 4), 4) << "bands";
  EXPECT_EQ(U16(f, s + 6), 0);
  EXPECT_EQ(U16(f, s + 8), 0);
  EXPECT_EQ(U16(f, s + 10), 12) << "no colour layer";
  EXPECT_EQ(U32(f, s + 12), 0u);
  // These 56 bytes are the colour layer's block, all zero here because the page has no such layer.
  // The black layer's block at s + 79 is as long, which puts the page description at s + 135.
  EXPECT_TRUE(std::all_of(f.begin() + s + 16, f.begin() + s + 72, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(U16(f, s + 72), 1) << "black bits per pixel";
  EXPECT_EQ(U16(f, s + 74), 1) << "black planes";
  EXPECT_EQ(U16(f, s + 76), 0) << "black layer code";
  EXPECT_EQ(f[s + 78], 0) << "black render kind";
  const size_t stuff = s + 79;
  EXPECT_EQ(U16(f, stuff + 0), 300) << "black x resolution";
  EXPECT_EQ(U16(f, stuff + 34), 4);
  EXPECT_EQ(U16(f, stuff + 36), 16);
  EXPECT_EQ(U16(f, stuff + 38), 12);
  EXPECT_EQ(f[stuff + 48], 1) << "layer number";
  EXPECT_EQ(f[stuff + 49], kLayerSpooled);
  EXPECT_EQ(U16(f, stuff + 50), 10 + 6 * 4) << "page index size";
  EXPECT_EQ(U32(f, stuff + 52), 0u) << "the trailer's place is known only at page end";
  EXPECT_EQ(U16(f, s + 135 + 270), 300) << "the page description's drawing resolution";
  const uint32_t black_index = U32(f, s + l);
  EXPECT_EQ(black_index, page->BlackStuff.indexOffset);
  // The stored offset counts from the start of the file, not of the record. The 34 is the index
  // size checked above, 10 + 6 * 4.
  EXPECT_EQ(black_index + 34, s + l) << "the black page index ends the record";
  EXPECT_EQ(U32(f, s + l + 4), 0u) << "no colour trailer";
  EXPECT_GT(f.size(), s + l + 8u) << "the page-scan record follows";
  EXPECT_EQ(page->RecordLength, l);
}

TEST_F(SavedPages, ReadBackARecordPlaysTheSameBandsAsThePageInMemory) {
  // The page in memory first.
  dc->savePages = 0;
  DDIPage* memory = NewPage(1, 60, 4, false);
  Rect(memory, false, 4, 18, 60, 22, 0);
  Rect(memory, true, 10, 36, 30, 44, 0x0000FF);
  ASSERT_EQ(memory->CloseRecorders(dc), 0);
  ASSERT_EQ(memory->Render(dc, 1, 1, nullptr, 0), 0);
  // A copy, since Played() is cleared before the saved page is played.
  const PlayLog expected = Played();
  dc->savePages = 1;

  SavePage(1, false);
  SavePage(2, false, true);
  // Both entries are copied by value, so their extents can be used after the spool file has been
  // finished and reopened.
  const SavedPage first = *Entry(dc, 0), second = *Entry(dc, 1);
  EXPECT_GT(second.start, first.start + first.size + 8) << "after the first record and its page-scan record";
  SpoolFile* be = BackEndOf(Finished());

  Played() = {};
  DDIPage* page = BackEndPage(1);
  ASSERT_EQ(page->SetSpoolExtent(be, {1, first.start, first.size, 0}), 0);
  ASSERT_EQ(page->Render(dc, 1, 1, nullptr, 0), 0);
  EXPECT_EQ(Played().calls, expected.calls);
  EXPECT_EQ(Played().black, expected.black);
  EXPECT_EQ(Played().colour, expected.colour);
  EXPECT_NE(page->ScanInfo, nullptr) << "its page-scan information read back";
  EXPECT_EQ(page->ListsUnloaded(), 0u);

  // The empty colour layer opens without an index and plays nothing.
  Played() = {};
  DDIPage* empty = BackEndPage(2);
  ASSERT_EQ(empty->SetSpoolExtent(be, {2, second.start, second.size, 0}), 0);
  ASSERT_EQ(empty->Render(dc, 2, 1, nullptr, 0), 0);
  EXPECT_EQ(empty->ColourLayer, 3);
  const PlayedLayer& c = Played().colour;
  // A byte of 0xFF is unpainted white, so the colour layer has to be 0xFF throughout.
  EXPECT_TRUE(std::all_of(c.rows.begin(), c.rows.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(SavedPages, AnExtentWithoutStartOrLengthIsRefused) {
  DDIPage* page = BackEndPage(1);
  // No page was saved, so the file holds no record. The refusals must come from the arguments
  // alone: a zero length, a zero start, then a null file, each leaving the page's fields unset.
  SpoolFile* be = BackEndOf(Finished());
  EXPECT_EQ(page->SetSpoolExtent(be, {1, 2, 0, 0}), -504);
  EXPECT_EQ(page->SetSpoolExtent(be, {1, 0, 2000, 0}), -504);
  EXPECT_EQ(page->SetSpoolExtent(nullptr, {1, 2, 2000, 0}), -504);
  EXPECT_EQ(page->BackEndFile, nullptr);
  EXPECT_EQ(page->BackEndStart, 0u);
  EXPECT_EQ(page->BackEndLength, 0u);
}

TEST_F(SavedPages, RecordsThatLieAreRefusedWithoutReadingOutsideThem) {
  SavePage(1, false);
  const SavedPage e = *Entry(dc, 0);
  const Bytes good = Finished();
  const uint32_t s = e.start, l = e.size;
  const size_t black_stuff = s + 79, colour_stuff = s + 16;
  const auto put16 = [](Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
  const auto put32 = [&](Bytes& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v)), put16(b, at + 2, uint16_t(v >> 16));
  };
  const uint32_t black_index = U32(good, s + l);
  // Each case spoils one thing in a fresh copy of a good record, or the length passed with it. For
  // example, the header is made to claim 5 bands where the layer has 4, or the last band 40 rows
  // where a band has 16.
  const std::vector<std::pair<std::string, std::function<void(Bytes&, uint32_t&)>>> cases = {
      {"another page's record", [](Bytes&, uint32_t&) {}},
      {"cut before its closing offsets", [&](Bytes& b, uint32_t&) { b.resize(s + l + 4); }},
      {"shorter than its header", [](Bytes&, uint32_t& len) { len = 1000; }},
      {"a layer code no set-up makes", [&](Bytes& b, uint32_t&) { put16(b, s + 76, 5); }},
      {"a render kind no layer has", [&](Bytes& b, uint32_t&) { put32(b, s + 12, 7); }},
      {"bands the layer does not have", [&](Bytes& b, uint32_t&) { put16(b, s + 4, 5); }},
      {"a last band higher than a band", [&](Bytes& b, uint32_t&) { put16(b, black_stuff + 38, 40); }},
      {"no rows in a band", [&](Bytes& b, uint32_t&) { put16(b, colour_stuff + 36, 0); }},
      {"an index past the record", [&](Bytes& b, uint32_t&) { put32(b, s + l, s + l - 10); }},
      {"an index inside the header", [&](Bytes& b, uint32_t&) { put32(b, s + l, s + 100); }},
      {"an index of the wrong size", [&](Bytes& b, uint32_t&) { put16(b, black_stuff + 50, 40); }},
      {"a band list outside the record",
       [&](Bytes& b, uint32_t&) { put32(b, black_index + 10, ~uint32_t(s + l + 100)); }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Bytes bytes = good;
    uint32_t length = l;
    cases[i].second(bytes, length);
    SpoolFile* be = BackEndOf(bytes);
    // The first case leaves the bytes alone. The record is for page 1 and is offered to page 2, so
    // the page number is what fails.
    DDIPage* page = BackEndPage(i == 0 ? 2 : 1);
    EXPECT_EQ(page->UnspoolPage(be, dc, s, length), -1602) << cases[i].first;
    // The first eight cases must be refused before either list is opened. The last four concern
    // the index and its band lists, so nothing is claimed about the lists there.
    if (i < 8) {
      EXPECT_FALSE(page->blackList) << cases[i].first << ": no list opened";
      EXPECT_FALSE(page->colourList) << cases[i].first;
    }
  }
  // An index inside the record that the list refuses: its last block
  // claims more entries than a block holds.
  Bytes refused = good;
  // The offsets and sizes still agree, so the record passes the checks above and it is the list
  // that fails, with -1603 in place of -1602.
  put16(refused, black_index + 4, 0xFFFF);
  EXPECT_EQ(BackEndPage(1)->UnspoolPage(BackEndOf(refused), dc, s, l), -1603);
}

}  // namespace
