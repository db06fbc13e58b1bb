// The two pen-alignment pages, which the back end draws row by row: black
// at 600 dpi in planes 0 and 1, colour at 300 dpi in planes 2 to 4.
#include <array>
#include <cstring>
#include <vector>

#include "engine/device/message_pump.h"
#include "engine/device/page_format.h"
#include "engine/device/resource_data.h"
#include "engine/device/scp_device.h"
#include "engine/device/scpdencp.h"
#include "engine/ioman.h"
#include "engine/printer_caps.h"

namespace {

// Widths are in bytes, eight dots each: 600 bytes at 600 dpi and 300 at 300 dpi both span 4800/600
// = 8 inches. So black byte 2n and magenta byte n start at the same place across the page, which
// is how the marks below are lined up.
constexpr uint32_t kBlackWidth = 600;
constexpr uint32_t kColourWidth = 300;
constexpr uint32_t kGlyphRows = 36;
constexpr uint32_t kDigitBytes = 7;
constexpr uint32_t kSymbolBytes = 9;
constexpr uint32_t kMagenta = 3;

// One row of the five planes, sent and cleared.
class AlignmentRows {
 public:
  explicit AlignmentRows(SCPDevice* device) : device_(device) {}

  // Both ends are included, so a width of eight bytes is at to at + 7. Bytes past the plane's
  // width are dropped, and the colour planes use just the first 300 of their 600 bytes.
  void Fill(uint32_t plane, uint32_t from, uint32_t to, uint8_t value) {
    const uint32_t width = plane < 2 ? kBlackWidth : kColourWidth;
    for (uint32_t i = from; i <= to && i < width; ++i) rows_[plane][i] = value;
  }
  void Set(uint32_t plane, uint32_t at, uint8_t value) { Fill(plane, at, at, value); }
  // The clip is at the black width whatever the plane, so this suits planes 0 and 1.
  void Copy(uint32_t plane, uint32_t at, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count && at + i < kBlackWidth; ++i) rows_[plane][at + i] = bytes[i];
  }

  // Each slot gets the full row plus the span left after trimming zero bytes at both ends: bytes
  // 530 to 569 give first 530 and count 40. An empty plane keeps the slot's initial first and
  // count. The slots point into rows_, so the clearing has to come after SendRow; it also gives
  // the next row an empty start.
  void Send() {
    std::array<RowSlot, 5> slots{};
    for (uint32_t p = 0; p < 5; ++p) {
      const uint32_t width = p < 2 ? kBlackWidth : kColourWidth;
      const uint8_t* row = rows_[p].data();
      RowSlot& s = slots[p];
      s.data = row;
      s.length = static_cast<uint16_t>(width);
      uint32_t first = 0;
      while (first < width && row[first] == 0) ++first;
      if (first < width) {
        uint32_t last = width;
        while (last > first && row[last - 1] == 0) --last;
        s.first = static_cast<uint16_t>(first);
        s.count = static_cast<uint16_t>(last - first);
      }
    }
    device_->SendRow(slots, 1);
    for (auto& r : rows_) r.fill(0);
  }
  void Blank(uint32_t count) { device_->BlankRows(count, 1); }
  void Progress(uint32_t value) {
    device_->SetProgress(value);
    PumpMessages(kPumpRemove);
  }

 private:
  SCPDevice* device_;
  std::array<std::array<uint8_t, kBlackWidth>, 5> rows_{};
};

// Block b: three ticks over the scale, then five rows of stepped ticks.
void TickRows(AlignmentRows& r) {
  for (uint32_t at : {530u, 546u, 562u}) r.Fill(1, at, at + 7, 0xFF);
  r.Send();
  for (uint32_t i = 0; i < 5; ++i) {
    // Each row moves the ticks 100 bytes left. Plane 0 starts at 480, 380, 280, 180 and 80, plane
    // 1 at 430 down to 30, so the unsigned subtraction stays above zero.
    for (uint32_t j = 0; j < 3; ++j) {
      r.Fill(0, 480 - 100 * i + 16 * j, 487 - 100 * i + 16 * j, 0xFF);
      r.Fill(1, 430 - 100 * i + 16 * j, 437 - 100 * i + 16 * j, 0xFF);
    }
    // The middle row alone also carries eleven magenta pairs, 25 bytes apart, which equals 50
    // black bytes.
    if (i == 2)
      for (uint32_t m = 0; m <= 10; ++m) {
        r.Fill(kMagenta, 19 + 25 * m, 22 + 25 * m, 0xFF);
        r.Fill(kMagenta, 27 + 25 * m, 30 + 25 * m, 0xFF);
      }
    r.Send();
  }
}

// Block d: the column numbers 1 to 11.
void NumberRows(AlignmentRows& r, const std::vector<uint8_t>& digits) {
  // The glyph data holds ten digits of 36 rows, 14 bytes a row: seven for plane 0, then seven for
  // plane 1, 5040 bytes in all. With less, the 36 rows still go out empty, so what follows keeps
  // its place on the page.
  const bool have = digits.size() >= 10 * kGlyphRows * 2 * kDigitBytes;
  for (uint32_t row = 0; row < kGlyphRows; ++row) {
    for (uint32_t k = 1; have && k <= 11; ++k) {
      auto glyph = [&](uint32_t digit, uint32_t at) {
        const uint8_t* g = digits.data() + digit * kGlyphRows * 2 * kDigitBytes + row * 2 * kDigitBytes;
        r.Copy(0, at, g, kDigitBytes);
        r.Copy(1, at, g + kDigitBytes, kDigitBytes);
      };
      if (k < 10) {
        glyph(k, 50 * k - 1);
      } else {
        // Two digits straddle 50 * k: for 10, the 1 takes bytes 492 to 498 and the 0 takes 501 to
        // 507.
        glyph(k / 10, 50 * k - 8);
        glyph(k % 10, 50 * k + 1);
      }
    }
    r.Send();
  }
}

// Block h: five blocks of 32 rows, black and magenta by turns.
void LineBlocks(AlignmentRows& r) {
  // With the high bit leftmost, each column's black line sits one 600-dpi dot further left against
  // the 50-byte pitch. After 128 the bit wraps to 1 in the byte before, hence 45 instead of 46
  // from k = 6 on.
  static constexpr uint8_t kPattern[11] = {4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16};
  for (uint32_t block = 0; block < 5; ++block) {
    for (uint32_t row = 0; row < 32; ++row) {
      for (uint32_t k = 0; k <= 10; ++k) {
        if (block % 2 == 0) {
          const uint32_t at = 50 * k + (k <= 5 ? 46 : 45);
          for (uint32_t p : {0u, 1u}) r.Set(p, at, kPattern[k]), r.Set(p, at + 8, kPattern[k]);
        } else {
          // The magenta lines keep an exact pitch. At k = 5 byte 148 matches black byte 296, where
          // the pattern is also the leftmost dot, so the two colours coincide there; at k = 0
          // black lies five dots to the right.
          r.Set(kMagenta, 23 + 25 * k, 0x80);
          r.Set(kMagenta, 27 + 25 * k, 0x80);
        }
      }
      r.Send();
    }
  }
}

// Block j: the eleven column symbols.
void SymbolRows(AlignmentRows& r, const std::vector<uint8_t>& symbols) {
  // The layout is as for the digits, but with nine bytes per plane: 11 * 36 * 18 = 7128 bytes, or
  // the rows stay empty.
  const bool have = symbols.size() >= 11 * kGlyphRows * 2 * kSymbolBytes;
  for (uint32_t row = 0; row < kGlyphRows; ++row) {
    for (uint32_t k = 0; have && k <= 10; ++k) {
      const uint8_t* g = symbols.data() + k * kGlyphRows * 2 * kSymbolBytes + row * 2 * kSymbolBytes;
      r.Copy(0, 50 * k + 48, g, kSymbolBytes);
      r.Copy(1, 50 * k + 48, g + kSymbolBytes, kSymbolBytes);
    }
    r.Send();
  }
}

// The progress values only roughly follow the rows sent: 932 rows have gone out when 900 is
// reported. A change to a blank gap or a block moves everything below it.
void FirstPage(AlignmentRows& r, const std::vector<uint8_t>& digits, const std::vector<uint8_t>& symbols) {
  r.Blank(800);
  r.Progress(800);
  TickRows(r);
  r.Blank(20);
  TickRows(r);
  r.Blank(100);
  r.Progress(900);
  NumberRows(r, digits);
  r.Blank(600);
  r.Progress(1500);
  for (uint32_t row = 0; row < 2; ++row) {
    // Two neighbouring dots in every 24, the same in both black planes.
    for (uint32_t at = 0; at < kBlackWidth; at += 3) r.Set(0, at, 3), r.Set(1, at, 3);
    r.Send();
  }
  r.Blank(500);
  r.Progress(2000);
  LineBlocks(r);
  r.Blank(100);
  r.Progress(2100);
  SymbolRows(r, symbols);
}

// The rows of the cross pattern by their content.
enum class Cross { Plain, Bar, WideBar, BlackPair, MagentaPair, BlackCentre, MagentaCentre };

// Every kind carries the same outer marks; the switch adds the middle. Positions mirror around
// black byte 300, which is magenta byte 150: the black pair at 270 and 330 matches the magenta
// pair at 135 and 165.
void CrossRow(AlignmentRows& r, Cross kind) {
  for (uint32_t p : {0u, 1u}) r.Set(p, 200, 0x1F), r.Set(p, 400, 0x1F);
  r.Set(kMagenta, 106, 5), r.Set(kMagenta, 194, 5);
  switch (kind) {
    case Cross::WideBar:
      // Together with the Bar case it falls into, this makes one unbroken bar over black bytes 250
      // to 349: black at the ends and centre, magenta 135 to 144 and 155 to 164 filling 270 to 289
      // and 310 to 329.
      r.Fill(0, 250, 269, 0xFF), r.Fill(0, 330, 349, 0xFF);
      [[fallthrough]];
    case Cross::Bar:
      r.Fill(0, 290, 309, 0xFF);
      r.Fill(kMagenta, 135, 144, 0xFF), r.Fill(kMagenta, 155, 164, 0xFF);
      break;
    case Cross::BlackPair:
      for (uint32_t p : {0u, 1u}) r.Set(p, 270, 0x80), r.Set(p, 330, 0x80);
      break;
    case Cross::MagentaPair: r.Set(kMagenta, 135, 0x80), r.Set(kMagenta, 165, 0x80); break;
    case Cross::BlackCentre:
      for (uint32_t p : {0u, 1u}) r.Set(p, 300, 0x80);
      break;
    case Cross::MagentaCentre: r.Set(kMagenta, 150, 0x80); break;
    case Cross::Plain: break;
  }
  r.Send();
}

void SecondPage(AlignmentRows& r) {
  struct Group {
    uint32_t rows;
    Cross kind;
    uint32_t progress;  // 0: none after the group
  };
  static constexpr Group kGroups[] = {
      {72, Cross::Plain, 250},          {1, Cross::Bar, 500},           {72, Cross::BlackPair, 750},
      {72, Cross::MagentaPair, 1000},   {72, Cross::BlackPair, 1250},   {1, Cross::Bar, 1500},
      {72, Cross::Plain, 1750},         {72, Cross::BlackCentre, 2000}, {72, Cross::MagentaCentre, 2250},
      {36, Cross::BlackCentre, 0},      {1, Cross::WideBar, 0},         {36, Cross::BlackCentre, 2500},
      {72, Cross::MagentaCentre, 2750}, {72, Cross::BlackCentre, 0},
  };
  r.Blank(300);
  for (const Group& g : kGroups) {
    for (uint32_t i = 0; i < g.rows; ++i) CrossRow(r, g.kind);
    if (g.progress) r.Progress(g.progress);
  }
}

}  // namespace

// Draws the first page for which 1 and the second for any other value; mode matters to the first
// page only. Once TakeIO has succeeded, each way out must pass FreeIO.
int32_t SCPEncapsulator::AlignmentPage(uint32_t which, int32_t mode, const char16_t* module_file) {
  if (!TakeIO()) return -16;
  PAPERFORMAT paper{};
  if (!caps_ || caps_->GetPaperFormat(&paper, 0, 2400, 2400, 1, 0, 0) < 0) {
    FreeIO();
    return 0;
  }
  SCPPageFormat format;
  format.paper_code = 0;
  format.x_resolution = format.y_resolution = 2400;
  format.paper_height = paper.height;
  format.paper_width = paper.width;
  format.left_margin = paper.left;
  format.right_margin = paper.right;
  format.top_margin = paper.top;
  format.bottom_margin = paper.bottom;
  RasterFormat graphics;
  graphics.type = 2;
  graphics.black_x = graphics.black_y = 600;
  graphics.black_bits = 1;
  graphics.colour_x = graphics.colour_y = 300;
  graphics.colour_bits = 1;

  std::vector<uint8_t> digits, symbols;
  if (which == 1) {
    // The load results are not checked here: the row writers test the sizes and send empty rows
    // instead of glyphs.
    LoadBackEndResource(module_file, kResAlignGlyphs, kGlyphDigits, &digits);
    LoadBackEndResource(module_file, kResAlignGlyphs, kGlyphSymbols, &symbols);
  }

  io_->OpenPath(nullptr);
  device_->StartJob();
  if (which == 1) {
    uint8_t alignment[2] = {};
    device_->GetPageAlignment(alignment);
    // The second byte is a signed offset, so 0xFE is passed on as -2. The alignment is set before
    // StartPage.
    device_->SetAlignment(mode, 0, static_cast<int8_t>(alignment[1]));
  }
  device_->StartPage(format, 0, 1, 1, kPageOptionAlignment);
  device_->SetGraphicsMode(graphics);
  AlignmentRows rows(device_);
  if (which == 1)
    FirstPage(rows, digits, symbols);
  else
    SecondPage(rows);
  // A page whose rows could not all be stored was cancelled on the
  // printer: the answer says so.
  const int32_t ended = device_->EndPage();
  // The job and the path are closed even when EndPage failed, so its status is kept until the I/O
  // is given back.
  device_->EndJob();
  io_->ClosePath();
  FreeIO();
  return ended < 0 ? ended : 0;
}
