#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/device/page_format.h"
#include "engine/device/pen_layout.h"
#include "engine/device/store_layout.h"
#include "engine/device/sweep_mode.h"
#include "engine/prncore_api.h"

class PlaneSourceBase;
class PrintModeTable;
class RasterStore;
class SCPProtocol;
class SweepSender;

// The hand-off between rows and sweeps: stores each row of the page in its
// raster store and, every ten rows and at the page end, hands the sweeps
// that the page's mode has ready to the page's sweep sender.
class PRNCORE_API RasterSweeper {
 public:
  // Rows are polled after this many additions.
  static constexpr uint16_t kPollRows = 10;

  RasterSweeper(PrintModeTable* table, uint16_t x_resolution, uint16_t y_resolution, SCPProtocol* protocol);
  ~RasterSweeper();
  RasterSweeper(const RasterSweeper&) = delete;
  RasterSweeper& operator=(const RasterSweeper&) = delete;

  void StartPage(const SCPPageFormat& format, int32_t media_class, int32_t quality, int32_t one_pass,
                 uint32_t option);
  // The raster store's answer (non-zero when its rings could be made); 0
  // when the page has no mode or the format matches none of its entries.
  int32_t SetGraphicsMode(const RasterFormat& mode);
  // 0, or the raster store's failure, which ends the page's rows: -6 after
  // an abort, -1201 when a ring stayed full past the store's wait.
  int32_t AddRow(std::span<const RowSlot> slots, int32_t one_pass);
  int32_t BlankRows(uint32_t count, int32_t one_pass);
  void EndPage();
  // 1 when no sweep sender existed (nothing in flight), else 0.
  int32_t Abort();
  void ClearAborted() { aborted_ = 0; }

  PenLayout& pen_layout() { return *pen_layout_; }
  RasterStore* raster_store() const { return raster_store_.get(); }
  SweepSender* sweep_sender() const { return sweep_sender_.get(); }
  SweepMode* sweep_mode() const { return sweep_mode_.get(); }
  bool aborted() const { return aborted_ != 0; }
  // Polls of the page's machine since the page started.
  uint32_t polls() const { return polls_; }

 private:
  void FlushSweeps();
  // Rows go nowhere without a mode whose selected format has a machine.
  bool Ready() const;

  std::unique_ptr<RasterStore> raster_store_;
  std::unique_ptr<PenLayout> pen_layout_;
  std::unique_ptr<SweepSender> sweep_sender_;
  PrintModeTable* table_;
  std::unique_ptr<SweepMode> sweep_mode_;
  SCPProtocol* protocol_;
  std::array<std::unique_ptr<PlaneSourceBase>, 4> plane_sources_;
  int32_t no_plane_sources_ = 0;
  uint16_t row_counter_ = 0;
  [[maybe_unused]] uint16_t x_resolution_;  // kept; only rows (y) are counted
  uint16_t y_resolution_;
  int32_t aborted_ = 0;
  uint32_t polls_ = 0;
};
