#pragma once
// The reduced image of one page that the print preview shows. A page that
// plays into an image instead of the printer hands it its bands through
// these operations; the preview window's image implements them.
#include <cstdint>

class BITMAP_OBJ;

class PreviewPageImage {
 public:
  virtual ~PreviewPageImage() = default;

  // A page of `bands` bands begins. Per layer (colour, then black): whether
  // it is present, its bits per pixel times planes, its band height, last
  // band height and band bitmap width. `grey` when the page prints in grey;
  // `palette` is the page palette (256 colours 0x00BBGGRR).
  virtual void BeginPage(uint16_t bands, bool colour, uint16_t colour_bits, uint16_t colour_height,
                         uint16_t colour_last, uint16_t colour_width, bool black, uint16_t black_bits,
                         uint16_t black_height, uint16_t black_last, uint16_t black_width, bool grey,
                         const uint32_t* palette) = 0;
  // The next band's bitmaps (null for an absent layer); their row counts
  // are the band's.
  virtual void AddBand(BITMAP_OBJ* colour, BITMAP_OBJ* black) = 0;
  // The next band holds nothing.
  virtual void AddBlankBand() = 0;
  virtual void EndPage() = 0;
};
