#pragma once
// One page of the print preview: the page's bands reduced to a small
// 24-bit picture while the page renders, kept in a bitmap file until its
// sheet is shown. The rendering thread builds it; the preview's dialog
// thread reads it back and paints it; every step takes the image's lock.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfxdrv/preview_page_image.h"
#include "platform/ui/types.h"

class BITMAP_OBJ;
class PreviewWindow;

enum class PreviewImageState : int32_t {
  Empty = 0,
  Blank = 1,     // the page has no record: shown as a blank page
  Building = 2,
  InMemory = 3,
  InFile = 4,    // stored in its file only
};

// Where a page lies on its sheet: origin and sizes in the layer's pixels,
// the page's size on screen, and the two divisors (the job's largest page
// in those pixels) that turn the preview's page size (screen) into it.
struct PreviewPlacement {
  int32_t x = 0, y = 0;
  int32_t sheetWidth = 0, sheetHeight = 0;
  int32_t pageWidth = 0, pageHeight = 0;
  uint16_t scaledWidth = 0, scaledHeight = 0;
  int32_t divisorX = 0, divisorY = 0;
  uint16_t screenWidth = 0, screenHeight = 0;  // the preview's page size
};

// One layer's bands as the page's renderer gives them.
struct PreviewLayer {
  bool present = false;
  uint16_t bitsTimesPlanes = 0;  // 1 (1-bit black), 3 (three 1-bit planes), 8 (8-bit index), 24 (three 8-bit planes)
  uint16_t bandHeight = 0, lastBandHeight = 0;
  uint16_t width = 0;
};

class ReducedPageImage final : public PreviewPageImage {
 public:
  // The largest piece read or written at once in an image's file.
  static constexpr uint32_t kFilePiece = 0x8000;

  // owner may be null (no progress messages).
  explicit ReducedPageImage(PreviewWindow* owner = nullptr);
  // Frees the build record and the bits and deletes the file.
  ~ReducedPageImage() override;
  ReducedPageImage(const ReducedPageImage&) = delete;
  ReducedPageImage& operator=(const ReducedPageImage&) = delete;

  // The size the page is reduced to at most (the page's size on screen).
  void SetOutputLimit(uint16_t width, uint16_t height);
  void SetPlacement(const PreviewPlacement& placement);
  PreviewPlacement Placement() const;
  void MarkBlank();

  // Building, from the rendering thread. BeginPage does nothing for an
  // image without size. palette: 256 colours 0x00BBGGRR, for 8-bit layers.
  void BeginPage(uint16_t bands, bool colour, uint16_t colour_bits, uint16_t colour_height, uint16_t colour_last,
                 uint16_t colour_width, bool black, uint16_t black_bits, uint16_t black_height, uint16_t black_last,
                 uint16_t black_width, bool grey, const uint32_t* palette) override;
  void BeginLayers(uint16_t bands, const PreviewLayer& colour, const PreviewLayer& black, bool grey,
                   const uint32_t* palette);
  void AddBand(BITMAP_OBJ* colour, BITMAP_OBJ* black) override;
  void AddBlankBand() override;
  // Stores the image in a new file of the folder and frees it from memory;
  // without a file it stays in memory.
  void EndPage() override;
  // The folder of the image files (the runtime root's spool folder unless
  // set).
  static void SetFileFolder(const std::u16string& folder);

  // Reading, from the dialog thread. Load: an image in its file is read
  // back (true when the image is in memory or blank afterwards). Unload:
  // an image in memory that has a file goes back to State 4.
  bool Load();
  void Unload();

  PreviewImageState State() const;
  uint16_t Width() const;
  uint16_t Height() const;
  std::string FileName() const;
  // A copy of the header and bits, for painting and tests; empty unless in
  // memory.
  bool CopyBits(ui::BITMAPINFOHEADER* info, std::vector<uint8_t>* bits) const;
  // The pixel at (x, y) from the top, as 0x00RRGGBB; 0 unless in memory.
  uint32_t PixelAt(int x, int y) const;

  // The sheet (placement sizes) in screen pixels; the page's rectangle
  // within a sheet rectangle on screen.
  ui::SIZE ScaleSize() const;
  ui::RECT MapRect(const ui::RECT& sheet) const;

 private:
  struct LayerBuild;
  struct Build;
  void AddLayerRows(LayerBuild& layer, const BITMAP_OBJ* band, uint16_t rows);
  void EmitRow(LayerBuild& layer);
  void FinishBand(uint16_t* done, uint16_t* count);
  bool WriteFile();

  PreviewWindow* owner_;
  mutable std::mutex lock_;
  uint16_t limitWidth_ = 0, limitHeight_ = 0;
  PreviewPlacement placement_;
  ui::BITMAPINFOHEADER info_;
  std::vector<uint8_t> bits_;
  PreviewImageState state_ = PreviewImageState::Empty;
  std::string file_;
  std::unique_ptr<Build> build_;
};
