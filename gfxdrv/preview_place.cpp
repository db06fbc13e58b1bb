/*
 * Works out where a page lies on its preview sheet and how large it is drawn on screen.
 * PlaceOnSheet gathers the inputs from the page and its device context, PlacePreviewPage turns
 * slot and paper into an origin and sizes, and the image stores the result. Since that also sets
 * the image's output limit, it has to happen before the image begins its page.
 */
#include "gfxdrv/preview_place.h"

#include <algorithm>

#include "engine/dev_cont.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/page_geometry.h"
#include "monitor/vp_cap.h"

void PreviewCellOf(const PreviewPlaceInput& in, int* column, int* row) {
  // Slots count from 1; slot 0 is treated as slot 1.
  const int i = std::max(1, int(in.slot)) - 1;
  int c = 0, r = 0;
  switch (in.layoutMode) {
    case 4: r = i; break;
    case 8: {
      // In a 3 x 3 grid slot 2 (i = 1) is column 1, row 0; turned, it is column 2, row 1.
      // Mirroring then flips the column, so a page both turned and mirrored fills from the left.
      const int n = std::clamp<int>(in.gridSize, 2, 5);
      // Row by row from the top left; turned paper column by column from
      // the top right.
      if (in.turned) c = n - 1 - i / n, r = i % n;
      else c = i % n, r = i / n;
      if (in.mirrored) c = n - 1 - c;
      break;
    }
    case 32: r = i % 2; break;
    case 256: case 512:
      c = i % 2;
      // Either mark swaps the two columns, and both together still swap them only once.
      if (in.mirrored || in.turned) c = 1 - c;
      break;
    default: break;
  }
  *column = c, *row = r;
}

PreviewPlacement PlacePreviewPage(const PreviewPlaceInput& in) {
  PreviewPlacement p;
  int column = 0, row = 0;
  PreviewCellOf(in, &column, &row);
  const PAPERFORMAT& paper = in.paper;
  // Modes with one of these bits ignore the cell and take the page's own origin.
  if (in.layoutMode & 6) {
    p.x = in.pageOriginX, p.y = in.pageOriginY;
  } else {
    p.x = (in.turned ? paper.bottom : paper.left) + column * int32_t(paper.width);
    p.y = (in.turned ? paper.left : paper.top) + row * int32_t(paper.height);
  }
  p.sheetWidth = in.columns * int32_t(paper.width);
  p.sheetHeight = in.rows * int32_t(paper.height);
  p.pageWidth = in.pageWidth, p.pageHeight = in.pageLength;
  // Converts 1/2400 inch to layer pixels: 20400 at 600 dpi is 5100. The product is 64-bit so that
  // it does not overflow before the division.
  p.divisorX = static_cast<int32_t>(int64_t(in.largestWidth) * in.xRes / 2400);
  p.divisorY = static_cast<int32_t>(int64_t(in.largestHeight) * in.yRes / 2400);
  // Without a largest page the page itself is the measure.
  if (p.divisorX <= 0) p.divisorX = std::max(1, p.pageWidth);
  // At least 1, because the divisors are divided by just below.
  if (p.divisorY <= 0) p.divisorY = std::max(1, p.pageHeight);
  // A page as wide as the largest one gets the full screen width, one half as wide gets half.
  // Clamped before it is narrowed to 16 bits.
  p.scaledWidth = static_cast<uint16_t>(std::clamp<int64_t>(int64_t(in.screenWidth) * p.pageWidth / p.divisorX, 0, 0xFFFF));
  p.scaledHeight = static_cast<uint16_t>(std::clamp<int64_t>(int64_t(p.pageHeight) * in.screenHeight / p.divisorY, 0, 0xFFFF));
  p.screenWidth = in.screenWidth, p.screenHeight = in.screenHeight;
  return p;
}

int32_t DDIPage::PlaceOnSheet(DeviceContext* dc, ReducedPageImage* image, uint16_t slot, uint16_t columns,
                              uint16_t rows, uint16_t image_width, uint16_t image_height) {
  if (!dc || !image) return -4;
  // Resolution and page size come from the colour layer if there is one, else from the black
  // layer.
  const PAGESTUFFtag& stuff = ColourLayer != kNoLayer ? ColourStuff : BlackStuff;
  PreviewPlaceInput in;
  in.layoutMode = dc->layoutMode;
  in.slot = slot, in.columns = columns, in.rows = rows;
  in.gridSize = dc->enlargeFactor;
  in.mirrored = dc->mirror != 0;
  in.turned = IsTurnedPage(PageData);
  in.paper = PageData.sheet;
  // The paper by its id, as page set-up placed the page; the system's paper
  // code beside it numbers papers otherwise (Letter's code is Legal's id).
  if (dc->capabilities) {
    // Filled separately, so a failed lookup leaves the page's own sheet in in.paper.
    PAPERFORMAT paper{};
    if (dc->capabilities->GetPaperFormat(&paper, PageData.paperIndex, stuff.xRes, stuff.yRes, PageData.orientation,
                                         PageData.customWidth, PageData.customHeight) == 0)
      in.paper = paper;
  }
  // The page's own origin: the sheet margins of its description.
  in.pageOriginX = in.turned ? PageData.sheet.bottom : PageData.sheet.left;
  in.pageOriginY = in.turned ? PageData.sheet.left : PageData.sheet.top;
  in.pageWidth = stuff.pageWidth, in.pageLength = stuff.pageLength;
  in.xRes = stuff.xRes, in.yRes = stuff.yRes;
  in.largestWidth = dc->largestPageWidth, in.largestHeight = dc->largestPageHeight;
  in.screenWidth = image_width, in.screenHeight = image_height;
  image->SetPlacement(PlacePreviewPage(in));
  return 0;
}
