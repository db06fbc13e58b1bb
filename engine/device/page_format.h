#pragma once
#include <cstdint>

#include "engine/device/machine_parameters.h"

// The page-format record that the page set-up hands to the device at every
// page start. Its fields line up as eight 32-bit words, which is how the
// print modes read it (PageValues).
struct SCPPageFormat {
  uint32_t paper_code = 0;  // the printer's paper code
  uint16_t x_resolution = 2400;
  uint16_t y_resolution = 2400;
  uint32_t paper_height = 0;  // units of the resolution
  uint32_t paper_width = 0;
  uint16_t left_margin = 0;
  uint16_t right_margin = 0;
  uint16_t top_margin = 0;
  uint16_t bottom_margin = 0;
  uint32_t page_word_flag = 0;  // 1 when the page word is 4
  uint32_t media_flag = 0;      // bit 0x0100 of the media word

  PageValues Values() const {
    PageValues v;
    v.paper_code = paper_code;
    v.resolution = uint32_t{x_resolution} | (uint32_t{y_resolution} << 16);
    v.paper_height = paper_height;
    v.paper_width = paper_width;
    v.side_margins = uint32_t{left_margin} | (uint32_t{right_margin} << 16);
    v.vertical_margins = uint32_t{top_margin} | (uint32_t{bottom_margin} << 16);
    v.page_word_flag = page_word_flag;
    v.media_flag = media_flag;
    return v;
  }
};
static_assert(sizeof(SCPPageFormat) == 32, "eight 32-bit words");

// Banner papers: their pages run on, so their height is taken 50 times.
constexpr bool IsBannerPaper(uint32_t paper_code) { return paper_code == 15 || paper_code == 16; }
