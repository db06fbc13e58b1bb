#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/device/machine_parameters.h"
#include "engine/device/store_layout.h"
#include "engine/prncore_api.h"

class MachineNode;
class MachineState;
class ModeArena;
class PenLayout;
class RasterStore;
class SweepRecord;

enum : uint32_t { kRasterBlackOnly = 0, kRasterColourOnly = 1, kRasterBlackAndColour = 2 };

struct RasterFormat {
  uint32_t type = 0;
  uint16_t black_x = 0;
  uint16_t black_y = 0;
  uint8_t black_bits = 0;
  uint16_t colour_x = 0;
  uint16_t colour_y = 0;
  uint8_t colour_bits = 0;

  bool operator==(const RasterFormat&) const = default;
};

struct SweepModeEntry {
  uint8_t row_ratio = 1;
  std::vector<uint8_t> list_a;
  std::vector<uint8_t> list_b;
  std::vector<PlaneRecord> records;
  RasterFormat format;
  MachineState* machine = nullptr;
};

// The print mode of one page: the raster formats it takes, how their rows
// go to the plane rings, and the state machine that cuts them into sweeps.
class PRNCORE_API SweepMode {
 public:
  static constexpr uint8_t kMaxEntries = 4;

  SweepMode(const PageValues& page, uint16_t x_resolution, std::unique_ptr<ModeArena> arena);
  ~SweepMode();
  SweepMode(const SweepMode&) = delete;
  SweepMode& operator=(const SweepMode&) = delete;

  // False when four entries are held already.
  bool AddEntry(const RasterFormat& format, uint8_t row_ratio, std::span<const uint8_t> list_a,
                std::span<const uint8_t> list_b, std::span<const PlaneRecord> records, MachineState* machine);
  // Selects the first entry whose format matches; true when one did. A
  // black-only format matches on its black fields alone: the colour fields
  // of a black-only page carry nothing. A colour-only format without an
  // entry of its own prints through the first black-and-colour entry of the
  // same colour fields, its black ring taking blank rows.
  bool SelectFormat(const RasterFormat& format);
  std::unique_ptr<SweepRecord> NextSweep(RasterStore& store, const PenLayout& layout);

  // Of the selected entry (empty or null without one).
  const SweepModeEntry* Selected() const { return selected_; }
  uint8_t RowRatio() const { return selected_ != nullptr ? selected_->row_ratio : 1; }
  std::span<const uint8_t> ListA() const;
  std::span<const uint8_t> ListB() const;
  const StoreLayout* Layout() const { return layout_ ? &*layout_ : nullptr; }

  uint8_t entry_count() const { return static_cast<uint8_t>(entries_.size()); }
  const SweepModeEntry& entry(uint8_t i) const { return entries_[i]; }
  const PageValues& page() const { return page_; }
  ModeArena* arena() const { return arena_.get(); }
  MachineNode* current() const { return current_; }
  // The machine parameters of each build of the mode, kept for inspection.
  void KeepParameters(const MachineParameters& p) { parameters_.push_back(p); }
  const std::vector<MachineParameters>& parameters() const { return parameters_; }

 private:
  std::vector<SweepModeEntry> entries_;
  SweepModeEntry* selected_ = nullptr;
  std::unique_ptr<SweepModeEntry> colour_only_;  // made for a colour-only raster
  std::optional<StoreLayout> layout_;
  PageValues page_;
  uint16_t x_resolution_;
  MachineNode* current_ = nullptr;
  std::unique_ptr<ModeArena> arena_;
  std::vector<MachineParameters> parameters_;
};
