#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/kgre/player.h"
#include "platform/kgre/xlate.h"

namespace demo {

// The test page as an application draws it: drawing calls of the graphics
// engine for the printer's device, in device pixels of its printable area
// at its resolution. Text in several faces, sizes and styles; lines of
// several widths and dash styles; filled rectangles, polygons and hatches;
// colour patches; the photograph as one 24-bit StretchBlt.
class DocumentPage {
 public:
  // Where the page puts ink, for a look at the printed page.
  struct Area {
    enum Kind : uint8_t { kText, kLine, kFill, kPhoto } kind;
    kgre::Rect rect;
    // The colour (0x00BBGGRR) a rectangle is filled with alone; kMixed for
    // every other area.
    uint32_t solid = kMixed;
    static constexpr uint32_t kMixed = 0xFFFFFFFF;
  };

  // width x height device pixels at dpi dots per inch; caption is the
  // line under the title.
  DocumentPage(uint32_t width, uint32_t height, uint32_t dpi, const std::string& caption);
  ~DocumentPage();
  DocumentPage(const DocumentPage&) = delete;
  DocumentPage& operator=(const DocumentPage&) = delete;

  const kgre::Document& document() const { return document_; }
  const std::vector<Area>& areas() const { return areas_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  kgre::Brush* Solid(uint32_t colour);
  kgre::Brush* Hatch(uint32_t style, uint32_t colour);
  void Text(const std::u16string& face, uint16_t style, int32_t em, int32_t x, int32_t baseline,
            const std::string& text, uint32_t colour);
  void Fill(const kgre::Rect& r, uint32_t colour);
  void Polygon(const std::vector<kgre::Point>& points, kgre::Brush* brush);
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float width, std::vector<uint32_t> style);
  void Photograph(const kgre::Rect& target);

  uint32_t width_, height_;
  kgre::Document document_;
  std::vector<Area> areas_;
  // What the drawing calls point to, alive as long as the page.
  std::deque<kgre::Brush> brushes_;
  std::deque<kgre::Font> fonts_;
  std::deque<std::u16string> texts_;
  std::deque<kgre::Translation> xlates_;
  std::deque<std::vector<uint32_t>> styles_;
  std::vector<kgre::Surface*> surfaces_;
};

}  // namespace demo
