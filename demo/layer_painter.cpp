/*
 * Records rectangles, lines, pictures and text on the device context dc_, scaling the caller's
 * coordinates to it on the way. Solid rectangles become a logical brush that Fill realizes, draws
 * with and releases; lines do the same with a pen. Rgb and Mono rewrite their pixels as a
 * bottom-up DIB in one shared scratch buffer and meet Picture in Dib, which stretches the result
 * to its place. Text is measured here and sent as a single packet with its glyph positions. A
 * failed call returns false and leaves its reason in error_.
 */
#include "demo/layer_painter.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "demo/disk_full.h"
#include "kernel/km_packets.h"
#include "monitor/vp_cap_records.h"
#include "platform/ui/gdi.h"

namespace demo {

namespace {

constexpr uint32_t kSrcCopy = 0x00CC0020;
// Object kinds for RBRealizeObject: the positive kind realizes a logical object, the negated kind
// gives the realized one back.
constexpr int16_t kPen = 1, kBrush = 2;
constexpr uint16_t kPolyline = 18, kRectangle = 6;

// Appends the low `bytes` bytes of v, lowest first, whatever the host's byte order: 40 in four
// bytes becomes 28 00 00 00 in hex.
void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 40-byte DIB header and its colours.
std::vector<uint8_t> DibHeader(uint32_t w, uint32_t h, uint16_t bits, const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> info;
  // Width lands at offset 4 and height at offset 8, where Dib reads them back. The height is
  // positive, which in a DIB means that the bottom row comes first.
  Put(info, 40, 4), Put(info, w, 4), Put(info, h, 4), Put(info, 1, 2), Put(info, bits, 2);
  Put(info, 0, 4), Put(info, 0, 4), Put(info, 0, 4), Put(info, 0, 4);
  Put(info, static_cast<uint32_t>(colours.size()), 4), Put(info, 0, 4);
  for (uint32_t c : colours) Put(info, c, 4);
  return info;
}

}  // namespace

// The buffer only grows, and the pointer is good until a later call has to enlarge it. What an
// earlier picture left is still in it, so callers must write their row padding too.
uint8_t* LayerPainter::Scratch(size_t bytes) {
  // Every byte is written before it is drawn, so a grown buffer is left
  // uninitialised and kept for the next picture.
  if (bytes > scratch_.size()) scratch_.Reset(bytes);
  return scratch_.data();
}

DRAWMODE LayerPainter::Mode() const {
  DRAWMODE m{};
  m.Rop2 = 13;
  m.bkMode = 2;
  m.bkColor = m.LbkColor = 0xFFFFFF;
  return m;
}

// Returns false so that callers can end with `ok || Fail(...)`. The disk note comes from the
// thread's last error and is empty unless that is a full disk.
bool LayerPainter::Fail(const char* what) {
  error_ =
      std::string(what) + " was not recorded (status " + std::to_string(dc_->lastError) + ")" + DiskFullNote();
  return false;
}

bool LayerPainter::Rect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour) {
  uint8_t logical[16] = {};
  // The colour sits at offset 2 of the logical brush, off a 4-byte boundary, hence the copy.
  std::memcpy(logical + 2, &colour, 4);  // style 0: solid
  return Fill(x0, y0, x1, y1, logical);
}

bool LayerPainter::Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const uint8_t* logical) {
  RBPHYSBRUSH brush{};
  if (RBRealizeObject(device_, dc_, kBrush, logical, &brush, nullptr) == 0) return Fail("a brush");
  CVPOINT pts[2] = {{Scale(x0), Scale(y0)}, {Scale(x1), Scale(y1)}};
  const DRAWMODE m = Mode();
  const uint16_t st = RBOutput(device_, dc_, kRectangle, 2, pts, nullptr, &brush, &m, nullptr, nullptr, nullptr, 0);
  // The brush is released before the status is looked at, so a failed rectangle does not keep it.
  RBRealizeObject(device_, dc_, -kBrush, &brush, nullptr, nullptr);
  return st == 1 || Fail("a rectangle");
}

bool LayerPainter::Polyline(const std::vector<CVPOINT>& points, uint32_t colour, const CVPENSTYLE* dashes) {
  uint8_t logical[16] = {};
  logical[0] = dashes ? 1 : 0;  // dashed or solid, width 0
  std::memcpy(logical + 12, &colour, 4);
  RBPHYSPEN pen{};
  if (RBRealizeObject(device_, dc_, kPen, logical, &pen, nullptr) == 0) return Fail("a pen");
  std::vector<CVPOINT> pts;
  for (const CVPOINT& p : points)
    pts.push_back({Scale(static_cast<uint32_t>(p.x)), Scale(static_cast<uint32_t>(p.y))});
  const DRAWMODE m = Mode();
  const uint16_t st = RBOutput(device_, dc_, kPolyline, static_cast<uint16_t>(pts.size()), pts.data(), &pen, nullptr,
                               &m, nullptr, dashes, nullptr, 0);
  RBRealizeObject(device_, dc_, -kPen, &pen, nullptr, nullptr);
  return st == 1 || Fail("a line");
}

bool LayerPainter::Picture(const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits, uint32_t x, uint32_t y,
                           uint32_t w, uint32_t h) {
  return Dib(info, bits.data(), x, y, w, h);
}

bool LayerPainter::Dib(const std::vector<uint8_t>& info, const uint8_t* bits, uint32_t x, uint32_t y, uint32_t w,
                       uint32_t h) {
  // The source size comes from the header, so info must hold at least its first 12 bytes; w and h
  // give only the size on the page, before scaling.
  uint32_t sw, sh;
  std::memcpy(&sw, info.data() + 4, 4);
  std::memcpy(&sh, info.data() + 8, 4);
  const DRAWMODE m = Mode();
  const int16_t dx = Scale(x), dy = Scale(y);
  // Both edges are scaled and then subtracted, so that adjoining pictures meet. Were Scale to
  // halve and round down, x 1 and w 3 would give edges 0 and 2, a width of 2; scaling w alone
  // would give 1 and leave a gap.
  const uint16_t used = RBStretchDIBits(device_, dc_, 0, dx, dy, static_cast<uint16_t>(Scale(x + w) - dx),
                                        static_cast<uint16_t>(Scale(y + h) - dy), 0, 0, static_cast<uint16_t>(sw),
                                        static_cast<uint16_t>(sh), bits, info.data(), nullptr, kSrcCopy,
                                        nullptr, &m, nullptr, 0, nullptr, 0);
  // A result of 0 counts as a failure only when the context also holds a negative status.
  return used != 0 || dc_->lastError >= 0 || Fail("a picture");
}

bool LayerPainter::Rgb(const uint8_t* pixels, size_t stride, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  // DIB rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a row of 16.
  const size_t row_bytes = (size_t{w} * 3 + 3) & ~size_t{3};
  uint8_t* bits = Scratch(row_bytes * h);
  for (uint32_t m = 0; m < h; ++m) {  // bottom row first, blue, green, red
    const uint8_t* from = pixels + (size_t{h} - 1 - m) * stride;
    uint8_t* to = bits + m * row_bytes;
    for (uint32_t i = 0; i < w; ++i, from += 3, to += 3) to[0] = from[2], to[1] = from[1], to[2] = from[0];
    std::memset(to, 0, bits + (m + 1) * row_bytes - to);  // the row's padding
  }
  return Dib(DibHeader(w, h, 24, {}), bits, x, y, w, h);
}

// Takes one byte per pixel, where nonzero is black, and packs eight to a byte with the leftmost in
// the top bit.
bool LayerPainter::Mono(const uint8_t* pixels, size_t stride, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const size_t row_bytes = (size_t{w} + 31) / 32 * 4;
  uint8_t* bits = Scratch(row_bytes * h);
  for (uint32_t m = 0; m < h; ++m) {  // bottom row first
    const uint8_t* from = pixels + (size_t{h} - 1 - m) * stride;
    uint8_t* to = bits + m * row_bytes;
    for (size_t byte = 0; byte < row_bytes; ++byte) {
      uint8_t v = 0;
      // Stopping at w keeps the padding zero: with w 10 a row has 4 bytes, byte 1 takes pixels 8
      // and 9, and bytes 2 and 3 run no pixels at all.
      for (uint32_t i = uint32_t(byte * 8), end = std::min(i + 8, w); i < end; ++i)
        if (from[i]) v |= static_cast<uint8_t>(0x80 >> (i % 8));
      to[byte] = v;
    }
  }
  // Index 0 white, 1 black.
  return Dib(DibHeader(w, h, 1, {0x00FFFFFF, 0x00000000}), bits, x, y, w, h);
}

bool LayerPainter::Text(const std::string& text, uint32_t x, uint32_t top, uint32_t em) {
  if (text.empty()) return true;
  // No recording call has been made yet, so the message is set here without the context's status,
  // which Fail would add.
  if (resolution_ == 0) {
    error_ = "text was not recorded: no printer for its canvas";
    return false;
  }
  // The face's outlines are 2048 units to the em, as the kernel would
  // hand them on; its transform scales them to device pixels.
  constexpr int32_t kUnits = 2048;
  const std::u16string face = u"DejaVu Sans";
  std::u16string line;
  // The unsigned char matters: byte 0xE9 becomes U+00E9, where a signed one would be sign-extended
  // to 0xFFE9.
  for (unsigned char c : text) line.push_back(c);  // Latin-1
  const double scale = double(Scale(em)) / kUnits;
  ui::HDC measure = ui::CreateCompatibleDC(nullptr);
  ui::HFONT font = ui::CreateFontW(-kUnits, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face.c_str());
  ui::HGDIOBJ old = ui::SelectObject(measure, font);
  ui::TEXTMETRICW tm;
  ui::GetTextMetricsW(measure, &tm);
  const int32_t baseline = Scale(top) + static_cast<int32_t>(std::lround(tm.tmAscent * scale));
  std::vector<int32_t> positions;
  // Each glyph starts where the text before it ends, so the first is at offset 0. Prefixes are
  // measured at 2048 units and rounded once after scaling, so rounding errors do not add up along
  // the line.
  for (size_t i = 0; i < line.size(); ++i) {
    ui::SIZE prefix{};
    ui::GetTextExtentPoint32W(measure, line.c_str(), static_cast<int>(i), &prefix);
    positions.push_back(Scale(x) + static_cast<int32_t>(std::lround(prefix.cx * scale)));
    positions.push_back(baseline);
  }
  // The font must be out of the context before it is deleted.
  ui::SelectObject(measure, old);
  ui::DeleteObject(font);
  ui::DeleteDC(measure);

  KM_TEXTOUT_PACKET head{};
  // Face and text are stored with their terminating zero: the 11 letters of the face take 24
  // bytes.
  const uint32_t face_bytes = static_cast<uint32_t>(2 * (face.size() + 1));
  const uint32_t text_bytes = static_cast<uint32_t>(2 * (line.size() + 1));
  head.type = KM_TEXTOUT;
  head.units_per_em = kUnits;
  const float s = static_cast<float>(scale);
  const float transform[6] = {s, 0, 0, s, 0, 0};
  std::memcpy(head.transform, transform, sizeof transform);
  head.glyphs = static_cast<uint32_t>(line.size());
  head.foreground = 0x000000;
  head.background_color = 0xFFFFFF;
  // Face, text and positions follow the header without gaps. For "Hi" they take 24, 6 and 16 bytes
  // (an x and a y of 4 bytes per glyph), so size is the header plus 46.
  head.face_offset = KM_TEXTOUT_HEADER_BYTES;
  head.text_offset = head.face_offset + face_bytes;
  head.positions_offset = head.text_offset + text_bytes;
  head.size = head.positions_offset + static_cast<uint32_t>(4 * positions.size());
  std::vector<uint8_t> packet(head.size, 0);
  std::memcpy(packet.data(), &head, sizeof head);
  std::memcpy(packet.data() + head.face_offset, face.c_str(), face_bytes);
  std::memcpy(packet.data() + head.text_offset, line.c_str(), text_bytes);
  std::memcpy(packet.data() + head.positions_offset, positions.data(), 4 * positions.size());
  const Res_2d res{resolution_, resolution_};
  const int32_t status = RBNTTextOut(device_, dc_, reinterpret_cast<const KM_TEXTOUT_PACKET*>(packet.data()), &res,
                                     printer_.c_str(), nullptr, nullptr);
  return status == 1 ? true : Fail("the text");
}

}  // namespace demo
