// The band recorder's encodings, read back with the disassembler.
#include <gtest/gtest.h>

#include "render/band_sink.h"
#include "render/page_recorder.h"
#include "render/rl_bytes.h"
#include "render/testing/rl_disasm.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

class BandRecording : public RenderTest {
 protected:
  // Opens a store and a recorder for a layer of bands x band_height rows
  // (the last band last_height), and hands out the recorder.
  PageRecorder* Open(uint16_t bands = 3, uint16_t band_height = 100, uint16_t last_height = 50) {
    layer_ = Layer(bands, band_height, last_height);
    store_ = OpenStore(layer_);
    device_ = RBDEVICE{};
    EXPECT_EQ(RBOpenPage(&device_, &layer_, kRenderMono, nullptr, &dc), 0);
    return device_.recorder;
  }
  BandRecorder* Sink(uint16_t band) { return static_cast<BandRecorder*>(device_.recorder->GetBandSink(band)); }
  // Closes the recorder; the band's blocks in order, first the list.
  std::vector<Bytes> Close(uint16_t band) {
    EXPECT_EQ(RBClosePage(&device_, &dc), 0);
    std::vector<Bytes> blocks;
    StoreImage image = Snapshot(store_);
    if (!image.bands.count(band)) return blocks;
    blocks.push_back(image.bands[band]);
    // Follow "16 id" at the end of each block to its continuation.
    while (true) {
      const Bytes& b = blocks.back();
      if (b.size() < 27 || b.back() == 20 || b[b.size() - 5] != 16) break;
      blocks.push_back(image.objects.at(rl::Get32(b.data() + b.size() - 4)));
    }
    return blocks;
  }
  std::string Text(uint16_t band) {
    std::string all;
    for (const Bytes& b : Close(band)) all += DisassembleBandBlock(b);
    return all;
  }

  PAGESTUFFtag layer_{};
  RLDEVICE* store_ = nullptr;
  RBDEVICE device_{};
};

TEST_F(BandRecording, FreshRecorderEncodesAgainstTheStartState) {
  struct Case {
    const char* what;
    void (*draw)(BandRecorder*);
    const char* text;
  };
  const Case cases[] = {
      {"rectangle at the start position", [](BandRecorder* s) { s->FillRect(0, 0, 10, 20); }, "64 10 20\n"},
      {"large rectangle", [](BandRecorder* s) { s->FillRect(0, 0, 10, 256); }, "65 10 256\n"},
      {"rectangles at the byte limit",
       [](BandRecorder* s) {
         s->FillRect(0, 0, 255, 255);
         s->FillRect(0, 0, 256, 1);
       },
       "64 255 255\n65 256 1\n"},
      {"end column unchanged", [](BandRecorder* s) { s->SetEndColumn(100); }, ""},
      {"end column far", [](BandRecorder* s) { s->SetEndColumn(228); }, "4 228\n"},
      {"end column near", [](BandRecorder* s) { s->SetEndColumn(-28); }, "5 -128\n"},
      {"rop unchanged, no brush", [](BandRecorder* s) { s->SetRopBrush(0xCC, 0); }, ""},
      {"rop and short brush id", [](BandRecorder* s) { s->SetRopBrush(0xF0, 0x1234); }, "25 0xF0 0x1234\n"},
      {"rop and long brush id", [](BandRecorder* s) { s->SetRopBrush(0xF0, 0x10000); }, "21 0xF0\n16 0x10000\n"},
      {"brush only", [](BandRecorder* s) { s->SetRopBrush(0xCC, 0xFF00FF00); }, "16 0xFF00FF00\n"},
      {"row change of 128 and -128",
       [](BandRecorder* s) {
         s->MoveTo(128, 0);
         s->MoveTo(0, 0);
       },
       "0 128\n1 -128\n"},
      {"column changes of 127, 129 and -128",
       [](BandRecorder* s) {
         s->MoveTo(0, 127);
         s->MoveTo(0, 256);
         s->MoveTo(0, 128);
       },
       "3 127\n2 256\n3 -128\n"},
      {"colours, then the same again",
       [](BandRecorder* s) {
         s->SetColors(2, 0x123456, 0xFFFFFF);
         s->SetColors(2, 0x123456, 0xFFFFFF);
       },
       "27 2 0x123456 0xFFFFFF\n"},
      {"short and long lines",
       [](BandRecorder* s) {
         s->LineTo(0, 0, 10, 5);
         s->LineTo(10, 5, 300, 5);
       },
       "34 5 10\n32 5 300\n"},
      {"three spans of one scan", [](BandRecorder* s) {
         for (int16_t r : {5, 6, 7}) s->AddSpan(r, 10, 20);
       },
       "50 3 (5 10 20) (6 10 20) (7 10 20)\n"},
      {"spans broken by a move",
       [](BandRecorder* s) {
         s->AddSpan(5, 10, 20);
         s->MoveTo(3, 0);
         s->AddSpan(6, 10, 20);
       },
       "50 1 (5 10 20)\n1 3\n50 1 (6 10 20)\n"},
      {"pen style and dashes",
       [](BandRecorder* s) {
         static const uint32_t lengths[] = {6, 3};
         const CVPENSTYLE dashes{9, 2, lengths};
         s->SetPenStyle(1, &dashes);
         s->SetPenStyle(1, nullptr);
         s->SetStylePhase(-3);
       },
       "22 1\n28 9 2 6 3\n29\n26 -3\n"},
      {"bitmaps", [](BandRecorder* s) {
         s->DrawBitmap(10, 20, 7, 2);
         s->DrawBitmapObject(10, 20, 8);
       },
       "1 20\n3 10\n16 0x7\n81 2\n16 0x8\n84\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    c.draw(Sink(0));
    EXPECT_EQ(Text(0), std::string(c.text) + "20\n");
  }
}

TEST_F(BandRecording, SliceLinesKeepThePositionAtTheirStart) {
  Open();
  SliceLine l{};
  l.x0 = 5, l.y0 = 6, l.x1 = 15, l.y1 = 9;
  l.stepCode = 0x99, l.slices = 2, l.errorStart = -6, l.errorAddNonNegative = -6, l.firstRun = 2, l.lastRun = 2;
  l.wholeRun = 3;
  Sink(0)->DrawSliceLine(l);
  Sink(0)->FillRect(6, 5, 7, 6);
  EXPECT_EQ(Text(0), "1 6\n3 5\n36 0x99 2 -6 -6 0 2 2 3 10 3\n64 1 1\n20\n");
}

TEST_F(BandRecording, GlyphRunsShareOneHeader) {
  PageRecorder* rec = Open();
  BandRecorder* s = Sink(0);
  s->AddGlyphRun(1, 40, 10, 20);
  s->AddGlyphRun(2, 40, 18, 20);
  s->AddGlyphRun(3, 40, 18 + 200, 20);  // too far: a new run after a move
  rec->NextScanGeneration();
  s->AddGlyphRun(4, 40, 220, 21);       // a new scan starts a new run
  s->AddGlyph(5, 41, 0, 0);
  EXPECT_EQ(Text(0),
            "16 0x28\n1 20\n3 10\n100 2 (0 0 0) (0 8 1)\n"
            "2 218\n100 1 (0 0 2)\n"
            "1 1\n3 2\n100 1 (0 0 3)\n"
            "16 0x29\n1 -21\n2 0\n96 4\n20\n");
}

// A run holds up to 255 glyphs: the 256th, one column on, starts a run.
TEST_F(BandRecording, TheGlyphAfter255StartsANewRun) {
  Open();
  BandRecorder* s = Sink(0);
  for (int16_t i = 0; i < 256; ++i) s->AddGlyphRun(static_cast<uint8_t>(i % 255 + 1), 40, i, 20);
  const std::string text = Text(0);
  EXPECT_NE(text.find("\n100 255 (0 0 0) (0 1 1)"), std::string::npos) << text;
  const size_t last = text.rfind("\n100 ");
  EXPECT_EQ(text.substr(last, 15), "\n100 1 (0 0 0)\n") << text;
}

TEST_F(BandRecording, ASmallBudgetContinuesInBlocksBelowIt) {
  PageRecorder* rec = Open(5400, 1, 1);
  ASSERT_EQ(rec->bandBudget, 100);
  BandRecorder* s = Sink(7);
  for (int16_t i = 0; i < 60; ++i) s->FillRect(7, static_cast<int16_t>(i * 300), 8, static_cast<int16_t>(i * 300 + 1));
  const std::vector<Bytes> blocks = Close(7);
  ASSERT_GT(blocks.size(), 3u);
  int32_t last_id = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& b = blocks[i];
    EXPECT_LT(b.size(), 100u);
    EXPECT_EQ(static_cast<int16_t>(rl::Get16(b.data() + 4)), i == 0 ? kBlockBandList : kBlockContinuation);
    EXPECT_EQ(rl::Get16(b.data() + 6), 7);
    EXPECT_EQ(rl::Get16(b.data() + 12), 7);
    EXPECT_EQ(rl::Get16(b.data() + 14), 7);
    const int32_t id = static_cast<int32_t>(rl::Get32(b.data()));
    if (i > 0) {
      EXPECT_GT(id, last_id);  // a continuation's id is newer than all before it
    }
    last_id = std::max(last_id, id);
  }
  EXPECT_EQ(blocks.back().back(), 20);
  // Every rectangle is there once, whatever block it landed in.
  std::string all;
  for (const Bytes& b : blocks) all += DisassembleBandBlock(b);
  size_t rects = 0;
  for (size_t at = all.find("64 1 1"); at != std::string::npos; at = all.find("64 1 1", at + 1)) ++rects;
  EXPECT_EQ(rects, 60u);
}

// A block takes operations while its reserved bytes (the 22-byte header
// included) stay below budget - 5; the one that reaches it opens the
// continuation. With a budget of 100 the limit is 95.
TEST_F(BandRecording, ABlockFillsUpToFiveBelowTheBudget) {
  struct Case {
    int threeByteOps, twoByteOps;
    size_t blocks, firstBody;  // a continued block ends in 16 and the next id
  };
  const Case cases[] = {
      {0, 35, 1, 70 + 1},      // 22 + 70 = 92, the end (20) makes 93
      {0, 36, 2, 72 + 5},      // 94 fits, the end reaches 95
      {1, 34, 1, 3 + 68 + 1},  // 22 + 3 + 68 = 93, the end makes 94
      {1, 35, 2, 3 + 68 + 5},  // the 35th two-byte operation reaches 95
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threeByteOps * 100 + c.twoByteOps);
    ASSERT_EQ(Open(5400, 1, 1)->bandBudget, 100);
    BandRecorder* s = Sink(7);
    for (int i = 0; i < c.threeByteOps; ++i) s->SetStylePhase(static_cast<int16_t>(i));
    for (int i = 0; i < c.twoByteOps; ++i) s->SetEndColumn(i % 2 ? 100 : 101);  // 5 +1, 5 -1
    const std::vector<Bytes> blocks = Close(7);
    ASSERT_EQ(blocks.size(), c.blocks);
    EXPECT_EQ(rl::Get16(blocks[0].data() + 20), c.firstBody);
    EXPECT_EQ(blocks[0].size(), c.firstBody + 22);
  }
}

TEST_F(BandRecording, TheLastBandEndsAtThePagesLastRow) {
  Open(3, 100, 50);
  Sink(2)->FillRect(210, 0, 211, 5);
  const std::vector<Bytes> blocks = Close(2);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(rl::Get16(blocks[0].data() + 12), 200);
  EXPECT_EQ(rl::Get16(blocks[0].data() + 14), 249);
  EXPECT_EQ(rl::Get16(blocks[0].data() + 6), 2);
}

// A dash list goes in when it, a block header and a continuation stay
// below the budget: 16 lengths (69 bytes) do with a budget of 100, 17 not.
TEST_F(BandRecording, ADashListTooLongForABlockIsLeftOut) {
  for (uint16_t n : {30, 17, 16}) {
    SCOPED_TRACE(n);
    Open(5400, 1, 1);
    std::vector<uint32_t> lengths(n, 1);
    const CVPENSTYLE dashes{n, n, lengths.data()};
    Sink(0)->SetPenStyle(1, &dashes);
    const std::string text = Text(0);
    if (n > 16)
      EXPECT_EQ(text, "22 1\n20\n");
    else
      EXPECT_EQ(text.rfind("22 1\n28 16 16 1 1", 0), 0u) << text;
  }
}

// A span joins the open run only while its 6 bytes stay below the limit;
// the one that would reach it opens a continuation with a run of its own.
TEST_F(BandRecording, ASpanRunStopsBelowTheBlockLimit) {
  ASSERT_EQ(Open(5400, 1, 1)->bandBudget, 100);
  BandRecorder* s = Sink(7);
  s->SetEndColumn(101), s->SetEndColumn(100);  // 22 + 4 bytes
  for (int i = 0; i < 11; ++i) s->AddSpan(7, 1, 2);  // 9 + 9 x 6: 89, then 95
  const std::vector<Bytes> blocks = Close(7);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(DisassembleBandBlock(blocks[1]), "50 1 (7 1 2)\n20\n");
  const std::string first = DisassembleBandBlock(blocks[0]);
  EXPECT_EQ(first.rfind("5 1\n5 -1\n50 10 (7 1 2)", 0), 0u) << first;
}

TEST_F(BandRecording, WorkArraysRefuseMoreThanTheyMayHold) {
  WorkArray w;
  w.Init(&dc, 4, 16);
  EXPECT_EQ(w.Resize(100), 1);
  ASSERT_NE(w.data(), nullptr);
  w.data()[399] = 7;
  EXPECT_EQ(w.Resize(0xFE00 / 4), 1);  // the last granule is cut to the limit
  EXPECT_EQ(w.data()[399], 7);
  EXPECT_EQ(dc.lastError, 0);
  EXPECT_EQ(w.Resize(0xFE00 / 4 + 1), 0);
  EXPECT_EQ(dc.lastError, kRPErrNoMemory);
  EXPECT_EQ(w.Resize(0), 1);
  EXPECT_EQ(w.data(), nullptr);
}

TEST_F(BandRecording, NearestPaletteIndex) {
  uint8_t palette[256 * 4] = {};
  auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
    palette[4 * i] = b, palette[4 * i + 1] = g, palette[4 * i + 2] = r;
  };
  for (int i = 0; i < 256; ++i) set(i, 255, 255, 255);
  set(3, 10, 20, 30);
  set(4, 10, 20, 30);
  set(9, 200, 0, 0);
  EXPECT_EQ(NearestPaletteIndex(palette, 0x1E140A, false), 3);  // colour 0x00BBGGRR
  EXPECT_EQ(NearestPaletteIndex(palette, 0x1E140B, false), 0);  // no match: 0
  EXPECT_EQ(NearestPaletteIndex(palette, 0x1E140B, true), 3);   // first of the nearest
  EXPECT_EQ(NearestPaletteIndex(palette, 0x0000F0, true), 9);
  EXPECT_EQ(NearestPaletteIndex(palette, 0xFFFFFF, true), 0);
}

}  // namespace
