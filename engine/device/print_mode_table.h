#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "engine/device/machine_parameters.h"
#include "engine/device/page_format.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_mode.h"
#include "engine/device/sweep_pacing_estimator.h"
#include "engine/prncore_api.h"

class IOManBase;
class PenLayout;
class RasterStore;
class SCPProtocol;
class SweepSender;

// Link kinds: the write-only protocol variant reserves the black pen's
// first eight nozzles.
enum : int32_t { kLinkWithReplies = 0, kLinkWriteOnly = 1 };

// What a print-mode builder is asked for.
struct ModeRequest {
  uint16_t x_resolution = 600;
  uint16_t y_resolution = 600;
  bool one_pass = false;
  PageValues page;
  int32_t link_kind = kLinkWithReplies;
  RasterStore* store = nullptr;
  PenLayout* layout = nullptr;
};

using ModeBuilder = std::unique_ptr<SweepMode> (*)(const ModeRequest&);

// The builders, one per print mode; NoPrintMode builds nothing.
PRNCORE_API std::unique_ptr<SweepMode> NoPrintMode(const ModeRequest& request);
PRNCORE_API std::unique_ptr<SweepMode> BuildQuickMode(const ModeRequest& request);
PRNCORE_API std::unique_ptr<SweepMode> BuildNormalMode(const ModeRequest& request);
PRNCORE_API std::unique_ptr<SweepMode> BuildThreePassMode(const ModeRequest& request);
PRNCORE_API std::unique_ptr<SweepMode> BuildFineMode(const ModeRequest& request);
PRNCORE_API std::unique_ptr<SweepMode> BuildFourPassMode(const ModeRequest& request);

// Picks the print mode of a page from its media class and print quality.
class PRNCORE_API PrintModeTable {
 public:
  static constexpr int kMediaClasses = 12;
  static constexpr int kQualities = 3;

  explicit PrintModeTable(IOManBase* io);
  ~PrintModeTable();
  PrintModeTable(const PrintModeTable&) = delete;
  PrintModeTable& operator=(const PrintModeTable&) = delete;

  // The page's mode, or null for a quality out of range. A media class
  // without a builder of its own prints as plain paper (class 0), so that
  // every page the printer can take prints. The option word does not
  // change the choice.
  std::unique_ptr<SweepMode> Lookup(int32_t media_class, int32_t quality, const PageValues& page, bool one_pass,
                                    uint32_t option, int32_t link_kind, RasterStore* store, PenLayout* layout);
  ModeBuilder Builder(int32_t media_class, int32_t quality) const;
  // A store for one page, waiting for room at most the table's store wait.
  std::unique_ptr<RasterStore> CreateRasterStore();
  void SetStoreWaitLimit(uint32_t ms) { store_wait_ms_ = ms; }
  // The page's sweep sender, on the table's channel and pacing estimator.
  std::unique_ptr<SweepSender> CreateSweepSender(RasterStore* store, PenLayout* layout, SCPProtocol* protocol,
                                                 const SCPPageFormat& format, int32_t media_class, int32_t quality);

  SweepPacingEstimator& estimator() { return estimator_; }
  IOManBase* io() const { return io_; }
  uint16_t x_resolution() const { return x_resolution_; }
  uint16_t y_resolution() const { return y_resolution_; }

 private:
  uint16_t x_resolution_ = 600;
  uint16_t y_resolution_ = 600;
  SweepPacingEstimator estimator_;
  IOManBase* io_;
  uint32_t store_wait_ms_ = kRasterStoreWaitLimitMs;
  std::array<ModeBuilder, kMediaClasses * kQualities> cells_{};
};
