// Physical pens and brushes, their recorder objects per layer, the page's
// cache of deleted objects and the page palette.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "comsvc/cs_handles.h"
#include "gfxdrv/page_palette.h"
#include "gfxdrv/realize.h"
#include "gfxdrv/tests/logged_error.h"
#include "gfxdrv/tests/page_fixture.h"

namespace {

using namespace gfxtest;

// A field of a packed record, by value.
template <class T>
T V(T v) {
  // A packed field cannot bind to the references that gtest's comparison macros take, so the value
  // is copied out first.
  return v;
}

// Each test starts on a new page with the page colours reset, so the palette slots it counts on do
// not depend on an earlier test.
class Realize : public PagePlayTest {
 protected:
  void SetUp() override {
    PagePlayTest::SetUp();
    page = NewPage();
    ResetPageColours(dc);
  }
  // Runs one logical brush through RealizeObject and checks nothing itself, so a test can also
  // look at a refusal through `answer`. Deleting the brush afterwards, with the negated kind, is
  // left to the test.
  PhysicalBrush Brush(uint16_t style, uint32_t colour, uint16_t hatch = 0, uint32_t background = 0,
                      int32_t* answer = nullptr) {
    LogicalBrush logical{style, colour, hatch, background};
    PhysicalBrush brush{};
    const int32_t a = RealizeObject(dc, kBrushObject, &logical, &brush, nullptr);
    if (answer) *answer = a;
    return brush;
  }
  // The one width fills both width fields. The expected 271 is the same number RealizeObject
  // answers for a pen when both object pointers are null.
  PhysicalPen Pen(uint32_t style, int32_t width, uint32_t colour) {
    LogicalPen logical{style, width, width, colour};
    PhysicalPen pen{};
    EXPECT_EQ(RealizeObject(dc, kPenObject, &logical, &pen, nullptr), 271);
    return pen;
  }
  // The colour field of a recorder brush and of a recorder pen.
  static uint32_t BrushColour(const void* object) {
    uint32_t c;
    // Offset 14 is not a multiple of four, so the bytes are copied rather than read through a
    // uint32_t pointer.
    std::memcpy(&c, static_cast<const uint8_t*>(object) + 14, 4);
    return c;
  }
  static uint32_t PenColour(const void* object) {
    uint32_t c;
    std::memcpy(&c, static_cast<const uint8_t*>(object) + 12, 4);
    return c;
  }
  DDIPage* page = nullptr;
};

TEST_F(Realize, SizesPensAndBrushAnswers) {
  // With neither an input nor an output object the call only answers the size for that kind; an
  // unknown kind such as 7 answers 0.
  EXPECT_EQ(RealizeObject(dc, kPenObject, nullptr, nullptr, nullptr), 271);
  EXPECT_EQ(RealizeObject(dc, kBrushObject, nullptr, nullptr, nullptr), 187);
  EXPECT_EQ(RealizeObject(dc, 7, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(RealizeObject(nullptr, kPenObject, nullptr, nullptr, nullptr), 0) << "no drawing state";

  // An inside-frame pen one unit wide is turned into a solid pen; from width 2 the style is kept.
  EXPECT_EQ(V(Pen(kInsideFramePen, 1, 0).logical.style), kSolidPen);
  EXPECT_EQ(V(Pen(kInsideFramePen, 2, 0).logical.style), kInsideFramePen);
  const PhysicalPen null = Pen(kSolidPen, -1, 0);
  EXPECT_EQ(V(null.logical.style), kNullPen);
  EXPECT_EQ(V(null.logical.widthX), 0);
  const PhysicalPen grey = Pen(kSolidPen, 1, 0x808080);
  EXPECT_EQ(V(grey.grey), 1u);
  // The sum is 0 only when both flags are clear, so a pen with three equal components counts as
  // grey and as nothing else.
  EXPECT_EQ(V(grey.black) + V(grey.colour), 0u);

  // Each answer here has 0x8000 set. The solid rows add 1, and solid black and white add 2 more:
  // red gives 0x8001, black 0x8003. The style 2 row stays at 0x8000 because its red differs from
  // the background 0x00FF00 passed below.
  struct {
    uint16_t style;
    uint32_t colour;
    int32_t answer;
  } const answers[] = {{0, 0x000000, 0x8003}, {0, 0x0000FF, 0x8001}, {0, 0xFFFFFF, 0x8003}, {2, 0x0000FF, 0x8000}};
  for (const auto& a : answers) {
    int32_t answer = 0;
    Brush(a.style, a.colour, 1, 0x00FF00, &answer);
    EXPECT_EQ(answer, a.answer) << a.style << " " << a.colour;
  }
  int32_t answer = 0;
  const PhysicalBrush plain = Brush(kHatchedBrush, 0x123456, 3, 0x123456, &answer);
  EXPECT_EQ(V(plain.logical.style), kSolidBrush) << "a hatch in one colour is a solid brush";
  EXPECT_EQ(V(plain.logical.hatch), 0);
  EXPECT_EQ(V(plain.logical.background), 0u);
  EXPECT_EQ(answer, 0x8001);
  // Hatch 5 is the last style; 6 is none and the brush becomes solid.
  for (const auto& [hatch, style] : {std::pair<uint16_t, uint16_t>{5, kHatchedBrush}, {6, kSolidBrush}}) {
    const PhysicalBrush b = Brush(kHatchedBrush, 0x0000FF, hatch, 0x00FF00, &answer);
    EXPECT_EQ(V(b.logical.style), style) << hatch;
    // Hatch 5 comes back as 5, while hatch 6 is cleared to 0 along with the change of style.
    EXPECT_EQ(V(b.logical.hatch), style == kSolidBrush ? 0 : hatch) << hatch;
  }
}

TEST_F(Realize, RecorderObjectsTakeEachLayersColours) {
  PhysicalBrush black = Brush(kSolidBrush, 0);
  const void* in_colour = RealizeBrushForLayer(page->colourRecorder.record, dc, 3, kAsDrawn, &black);
  ASSERT_NE(in_colour, nullptr);
  EXPECT_EQ(BrushColour(in_colour), 0x010000u) << "black kept off 0 in a colour layer";
  // The same black brush now holds a second recorder object beside the first: knocked out of the
  // black layer it is drawn in white.
  const void* knock_out = RealizeBrushForLayer(page->blackRecorder.record, dc, 0, kKnockOut, &black);
  EXPECT_EQ(BrushColour(knock_out), 0xFFFFFFu);
  EXPECT_EQ(RealizeBrushForLayer(page->colourRecorder.record, dc, 3, kAsDrawn, &black), in_colour)
      << "made once per layer type and variant";
  PhysicalPen pen = Pen(kSolidPen, 1, 0);
  EXPECT_EQ(PenColour(RealizePenForLayer(page->colourRecorder.record, dc, 3, kAsDrawn, &pen)), 0x010000u);

  // A palette layer takes the colour's slot.
  PhysicalBrush red = Brush(kSolidBrush, 0x0000FF);
  // FindPaletteColour only looks up and does not add, so finding red here shows that an earlier
  // step, not this call, entered it. The palette layer must then draw with exactly this tagged
  // slot value.
  const uint32_t slot = FindPaletteColour(dc, 0x0000FF);
  EXPECT_EQ(slot & 0xFF000000, 0x11000000u) << "entered while tracked";
  EXPECT_EQ(BrushColour(RealizeBrushForLayer(page->colourRecorder.record, dc, 2, kPaletteIndexed, &red)), slot);
  // A negated kind deletes the physical object instead of realizing one.
  RealizeObject(dc, -kBrushObject, &black, nullptr, nullptr);
  RealizeObject(dc, -kBrushObject, &red, nullptr, nullptr);
  RealizeObject(dc, -kPenObject, &pen, nullptr, nullptr);
}

// Follows one recorder object by its handle through deletion, reuse, eviction by newer brushes and
// finally the change of page.
TEST_F(Realize, DeletedObjectsComeBackOnThePageAndTheOldestGoes) {
  PhysicalBrush red = Brush(kSolidBrush, 0x0000FF);
  void* object = RealizeBrushForLayer(page->colourRecorder.record, dc, 3, kAsDrawn, &red);
  // Slot 9 holds the handle of the object just made for layer type 3 as drawn. It is read before
  // the deletion so that later lookups can tell whether the object still exists.
  const uint32_t handle = SlotOf(red, 9);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(RealizeObject(dc, -kBrushObject, &red, nullptr, nullptr), 187);
  // No layer call comes before the next check, so the handle must be put back by RealizeObject
  // itself.
  PhysicalBrush again = Brush(kSolidBrush, 0x0000FF);
  EXPECT_EQ(SlotOf(again, 9), handle) << "the same red brush takes its recorder object back";
  EXPECT_EQ(RealizeBrushForLayer(page->colourRecorder.record, dc, 3, kAsDrawn, &again), object);
  RealizeObject(dc, -kBrushObject, &again, nullptr, nullptr);

  // 50 further brushes push the red one out.
  std::vector<uint32_t> handles;
  for (uint32_t i = 1; i <= 50; ++i) {
    // The colours run from 0x000100 to 0x003200, all different and none of them red. A repeated
    // colour would take its old object back instead of adding one to the cache.
    PhysicalBrush b = Brush(kSolidBrush, 0x000100 * i);
    RealizeBrushForLayer(page->colourRecorder.record, dc, 3, kAsDrawn, &b);
    handles.push_back(SlotOf(b, 9));
    RealizeObject(dc, -kBrushObject, &b, nullptr, nullptr);
  }
  EXPECT_EQ(CSHandleGet(handle, kRecorderObjectHandleKind), nullptr) << "the oldest was evicted and freed";
  // Red is gone after 50 newer brushes while the first of those 50 survives, so the cache holds 50
  // objects.
  EXPECT_NE(CSHandleGet(handles.front(), kRecorderObjectHandleKind), nullptr);

  // A new page drops the cache with everything in it.
  DDIPage* next = NewPage(2);
  (void)next;
  for (uint32_t h : handles) EXPECT_EQ(CSHandleGet(h, kRecorderObjectHandleKind), nullptr);
}

TEST_F(Realize, ANewPagePresetsThreePairsOfPaletteSlots) {
  const PUBLICPAGEDATA& pd = page->PageData;
  // Slot i and slot 255 - i hold complements that add up to 0xFFFFFF, for example 0x010000 in slot
  // 1 and 0xFEFFFF in slot 254. The other slots hold 0xFFFFFFFF, which no 24-bit colour can equal.
  const std::map<int, uint32_t> presets = {{0, 0x000000}, {1, 0x010000},   {2, 0x010101},
                                           {253, 0xFEFEFE}, {254, 0xFEFFFF}, {255, 0xFFFFFF}};
  for (int i = 0; i < 256; ++i) {
    const auto it = presets.find(i);
    EXPECT_EQ(V(pd.palette[i]), it == presets.end() ? 0xFFFFFFFFu : it->second) << "slot " << i;
  }
}

TEST_F(Realize, PaletteSlotsPairColoursWithTheirComplements) {
  const PUBLICPAGEDATA& pd = page->PageData;
  // Black and white are answered as plain colours, without the 0x11 tag in the top byte that marks
  // a slot number.
  EXPECT_EQ(AddPaletteColour(dc, 0), 0u);
  EXPECT_EQ(AddPaletteColour(dc, 0xFFFFFF), 0xFFFFFFu);
  EXPECT_EQ(AddPaletteColour(dc, 0x010101), 0x11000002u) << "a preset pair";
  // Slot 3 is the first one free after the presets, and the complement goes to 255 - 3 = 252,
  // which is 0xFC in the tagged answer below.
  EXPECT_EQ(AddPaletteColour(dc, 0x00FFFF), 0x11000003u);
  EXPECT_EQ(V(pd.palette[3]), 0x00FFFFu);
  EXPECT_EQ(V(pd.palette[252]), 0xFF0000u);
  EXPECT_EQ(AddPaletteColour(dc, 0xFF0000), 0x110000FCu) << "the complement's slot";
  EXPECT_EQ(AddPaletteColour(dc, 0x000040), 0x11000004u);
  EXPECT_EQ(AddPaletteColour(dc, 0x00FFFF), 0x11000003u) << "found again, not added";
  EXPECT_EQ(FindPaletteColour(dc, 0xFF0000), 0x110000FCu);
  // A colour that is not there answers 0 and is not entered, which leaves slot 5 free for
  // ColorInfo below.
  EXPECT_EQ(FindPaletteColour(dc, 0x123456), 0u);
  uint32_t physical = 0;
  EXPECT_EQ(ColorInfo(dc, 0x123456, &physical), 0x123456u);
  EXPECT_EQ(physical, 0x123456u);
  EXPECT_EQ(FindPaletteColour(dc, 0x123456), 0x11000005u) << "ColorInfo enters the colour";

  DDIJOBDATA* job = JobDataOf(dc);
  // The count is of pairs: three presets and the three entered above.
  EXPECT_EQ(job->PaletteCount, 6);
  // Pairs 7 to 128 fill all 256 slots. The first of them, 0x000100, lands in slot 6, which the
  // last check relies on.
  for (uint32_t i = 0; job->PaletteCount < 128; ++i) ASSERT_NE(AddPaletteColour(dc, 0x000100 + i), 0xFFFFFFFFu);
  EXPECT_EQ(job->PaletteTracking, 1u);
  // A full palette refuses a new colour with 0xFFFFFFFF and switches tracking off for the job.
  EXPECT_EQ(AddPaletteColour(dc, 0x00FF00), 0xFFFFFFFFu) << "the 129th pair";
  EXPECT_EQ(job->PaletteTracking, 0u);
  EXPECT_EQ(AddPaletteColour(dc, 0x000100), 0x11000006u) << "known colours are still found";
}

}  // namespace

#include "gfxdrv/brush_pattern.h"

namespace {

// A pattern bitmap of the caller's, named by its handle.
struct CallerPattern {
  DEVBITMAP header{};
  std::vector<uint8_t> bits;
  uint32_t handle = 0;
  CallerPattern(uint8_t planes, uint8_t bits_pixel, uint16_t width_bytes, uint8_t fill) {
    header.width = header.height = 8;
    header.planes = planes;
    header.bitsPixel = bits_pixel;
    header.widthBytes = width_bytes;
    // Eight rows for each plane: three planes of 8-byte rows make 192 bytes.
    bits.assign(size_t{width_bytes} * planes * 8, fill);
    // The header points into this object's own vector and the handle names this header, so a
    // pattern must not be copied, nor its bits resized, while the handle is in use.
    header.bits = bits.data();
    handle = CSHandleNew(&header, kPatternHandleKind);
  }
  ~CallerPattern() { CSHandleFree(handle); }
};

TEST_F(Realize, PatternBrushesKeepTheirOwnCopy) {
  CallerPattern red(3, 8, 8, 0);
  std::fill(red.bits.begin(), red.bits.begin() + 8, 0xFF);  // row 0, plane 0
  int32_t answer = 0;
  PhysicalBrush brush = Brush(kPatternBrush, red.handle, 0, 0, &answer);
  // 0x8000 without bit 0: the brush is accepted, but not as a solid one.
  EXPECT_EQ(answer & 0x8001, 0x8000);
  const PatternCopy* own = PatternOf(brush);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->header.planes, 3);
  // Row 0 has only plane 0 set, which makes it red; the other seven rows are zero in all planes,
  // so black is found too.
  EXPECT_EQ(V(brush.colour), 1u) << "red pixels";
  EXPECT_EQ(V(brush.black), 1u) << "black pixels";
  EXPECT_NE(RealizeBrushForLayer(page->colourRecorder.record, dc, 3, kAsDrawn, &brush), nullptr);
  EXPECT_NE(RealizeBrushForLayer(page->blackRecorder.record, dc, 0, kKnockOut, &brush), nullptr);
  // The realized brush carries the handle of its own copy in the colour field, where the logical
  // brush had the caller's. It is read before the deletion.
  const uint32_t own_handle = V(brush.logical.colour);
  RealizeObject(dc, -kBrushObject, &brush, nullptr, nullptr);
  EXPECT_EQ(CSHandleGet(own_handle, kOwnPatternHandleKind), nullptr) << "a pattern brush is not kept";
  EXPECT_EQ(SlotOf(brush, 9), 0u);

  // Eight-bit pixels become one bit where their top bit is set.
  CallerPattern grey(1, 8, 8, 0x90);
  PhysicalBrush mono = Brush(kPatternBrush, grey.handle);
  ASSERT_NE(PatternOf(mono), nullptr);
  EXPECT_EQ(PatternOf(mono)->header.bitsPixel, 1);
  // 0x90 is 10010000 in binary, so its top bit is set and all eight pixels of the row become 1.
  EXPECT_EQ(PatternOf(mono)->bits[0], 0xFF);
  EXPECT_EQ(V(mono.logical.background), 0xFFFFFFu);
  RealizeObject(dc, -kBrushObject, &mono, nullptr, nullptr);

  // The twelve bytes spell a packed LogicalBrush: style 3, then the handle 0x11223344 in
  // little-endian order, with hatch and background left at zero.
  EXPECT_EQ(RealizeObject(dc, kBrushObject, std::array<uint8_t, 12>{3, 0, 0x44, 0x33, 0x22, 0x11}.data(), &mono,
                          nullptr),
            0)
      << "a handle that names no pattern";
  // Eight pixels of four bits fill exactly four bytes, so the row length is right and only the
  // depth can cause the refusal.
  CallerPattern four(1, 4, 4, 0);
  // Starts at -1 so that the 0 checked below must come from the call.
  int32_t refused = -1;
  Brush(kPatternBrush, four.handle, 0, 0, &refused);
  EXPECT_EQ(refused, 0) << "four-bit patterns are not taken";
}

TEST_F(Realize, APatternWiderThanItsRowsIsRefusedAndLogged) {
  CallerPattern narrow(3, 8, 7, 0);  // eight pixels in rows of seven bytes
  int32_t refused = -1;
  Brush(kPatternBrush, narrow.handle, 0, 0, &refused);
  EXPECT_EQ(refused, 0);
  gfxtest::ExpectLoggedError(-1601, u"brush_pattern.cpp");
}

}  // namespace
