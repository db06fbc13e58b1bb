#pragma once
// The band renderer's state and its internal steps, shared by the source
// files of the renderer (vp_rend*.cpp).
#include <array>
#include <cstdint>
#include <memory>

#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "engine/device/dencap.h"
#include "engine/ht_module.h"
#include "engine/ht_page_config.h"
#include "engine/ipp_dump.h"
#include "engine/print_mode_view.h"
#include "engine/vp_renderer.h"

// A block of the job's band pool, locked while held.
class PoolBlock {
 public:
  PoolBlock() = default;
  ~PoolBlock() { Free(); }
  PoolBlock(const PoolBlock&) = delete;
  PoolBlock& operator=(const PoolBlock&) = delete;
  // Zero-filled; -3 when the pool gives nothing.
  int32_t Allocate(CSMemCollection* pool, uint32_t size);
  void Free();
  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  CSMemCollection* pool_ = nullptr;
  CSMemBlock* block_ = nullptr;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

struct VPRenderer::Impl {
  static constexpr int kMaxDyes = 6;
  static constexpr int kMaxPlanes = kMaxDyes * 3 * 2;

  VPRenderer* self = nullptr;
  DeviceContext* context = nullptr;
  CSMemCollection* pool = nullptr;
  BITMAP_OBJ* black = nullptr;  // the driver's bands
  BITMAP_OBJ* colour = nullptr;
  std::unique_ptr<BITMAP_OBJ> plane1, plane2;  // ink as 1
  PUBLICPAGEDATA* page = nullptr;
  std::unique_ptr<HTModule> ht;
  DeviceEncapsulator* enc = nullptr;
  uint32_t productIndex = 0;

  // Black-plane processing.
  PoolBlock kfState;
  PoolBlock lineBuffer;  // the last black rows of the previous band
  uint32_t lineRows = 0;  // rows kept there
  int32_t kfKind = 0;
  uint32_t blackRowLen = 0, colourRowLen = 0;
  uint32_t kfRowsPerInput = 1;
  uint32_t kfBlackRow = 0, kfColourRow = 0;  // the row lengths it was laid out for
  bool flushing = false;  // groups come from the flush, not the library
  // The plane widths of the last group processing took in: the groups it
  // still holds go out in the same shape.
  std::array<uint16_t, kMaxPlanes> heldWidths{};
  uint16_t heldPlanes = 0;
  int32_t ProcessBlackPlanes(THTRaster* group);

  IppDumpHook dump;

  int32_t textX = 0, textY = 0;
  uint16_t xRes = 0, yRes = 0;
  uint32_t pageValue = 0;
  PAPERFORMAT sheet{};

  // This band.
  uint16_t cx = 0, cy = 0, bx = 0, by = 0;  // colour and black band resolutions
  uint32_t rowsPerInput = 1;       // plane rows of the first dye per group
  uint32_t blackRowsPerInput = 1;  // black band rows per input row
  uint32_t currentRow = 0;         // black band row of the next group
  bool mergePending = false, combine = false, bppActive = false;
  int32_t blackDye = -1, firstColourDye = -1;
  uint32_t rowFlags = 2;
  bool halfAdvance = false;  // colour twice as wide as its input: every second group advances
  bool advanceToggle = false;

  // The output raster lent to the halftoning library.
  PoolBlock rowBlock;
  std::array<THTPlane, kMaxPlanes> planes{};
  std::array<uint32_t, kMaxPlanes> planeOffset{};
  THTRaster raster{};
  THTDye dyes[kMaxDyes]{};
  THTConfiguration config{};
  uint16_t kResX = 0, kResY = 0;  // the black dye's
  uint32_t kBits = 1, kTall = 1;  // its bit planes and rows per group
  uint16_t firstColourPlane = 0;  // the group row where the first colour dye begins

  PrintModeView Mode() const { return PrintModeView(page->printMode); }
  bool Yield() const;

  // Page set-up and teardown.
  int32_t SetUpBlackPlanes();
  void FreeBlackPlanes();
  int32_t FlushBlackPlanes();

  // Black extraction and thinning (colour formats 1, 2, 64).
  void ThinWhite();
  int32_t ExtractBlack(BITMAP_OBJ* into, bool for_plane1);
  void SaveBlackRows();

  // The halftoning path and the output of row groups.
  int32_t FillConfiguration();
  int32_t LayOutRaster(uint16_t input_width);
  int32_t HalftoneBand();
  int32_t SendGroup(THTRaster* group);
  int32_t Announce(const THTRaster* group);
  void AdvanceRow();
  // Up to two rows of a band as ink rows.
  struct RowSet {
    static constexpr uint32_t kBytes = 0x2000;
    uint8_t rows[2][kBytes];
    uint32_t count = 0;
    uint32_t bytes = 0;
  };
  uint32_t GatherRows(BITMAP_OBJ* band, int64_t first, bool white_is_one, RowSet* set);
  void MergeBlack(THTRaster* group, const RowSet& set);

  // Bands already in device form.
  int32_t DirectPath(uint16_t* rows_sent);
  int32_t KFPath(uint16_t* rows_sent);
  int32_t SendRows(DeviceContext* context, const RasterRows& rows);
};

// Byte b with each bit doubled: the high nibble gives the first byte.
uint16_t DoubledBits(uint8_t b);
bool AllZero(const uint8_t* p, uint32_t n);
bool AllOnes(const uint8_t* p, uint32_t n);
// to = ~from, n bytes; to may be from.
void InvertBytes(uint8_t* to, const uint8_t* from, uint32_t n);
