#pragma once
// Where a page of the print preview lies on its sheet, by layout mode.
#include <cstdint>

#include "gfxdrv/preview_image.h"
#include "monitor/vp_cap_records.h"

struct PreviewPlaceInput {
  uint16_t layoutMode = 0;
  uint16_t slot = 1;             // the page's place on its sheet, from 1
  uint16_t columns = 1, rows = 1;  // the sheet's cells
  uint16_t gridSize = 2;         // layout mode 8: n x n
  bool mirrored = false;         // the context's mirror mark
  bool turned = false;           // the page is printed turned
  PAPERFORMAT paper{};           // the sheet's paper at the layer's resolution
  int32_t pageOriginX = 0, pageOriginY = 0;  // layout modes with bit 1 or 2: the page's own origin
  int32_t pageWidth = 0, pageLength = 0;     // the layer's page, pixels
  int32_t xRes = 0, yRes = 0;                // the layer's resolution
  uint32_t largestWidth = 0, largestHeight = 0;  // the job's largest page, 1/2400 inch
  uint16_t screenWidth = 0, screenHeight = 0;    // the preview's page size
};

// The cell (column, row), from 0, of a slot.
void PreviewCellOf(const PreviewPlaceInput& in, int* column, int* row);
PreviewPlacement PlacePreviewPage(const PreviewPlaceInput& in);
