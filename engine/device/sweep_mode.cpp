#include "engine/device/sweep_mode.h"

#include "engine/device/machine_node.h"
#include "engine/device/mode_arena.h"
#include "engine/device/sweep_record.h"

SweepMode::SweepMode(const PageValues& page, uint16_t x_resolution, std::unique_ptr<ModeArena> arena)
    : page_(page), x_resolution_(x_resolution), arena_(std::move(arena)) {
  entries_.reserve(kMaxEntries);
}

SweepMode::~SweepMode() = default;

bool SweepMode::AddEntry(const RasterFormat& format, uint8_t row_ratio, std::span<const uint8_t> list_a,
                         std::span<const uint8_t> list_b, std::span<const PlaneRecord> records,
                         MachineState* machine) {
  if (entries_.size() >= kMaxEntries) return false;
  entries_.push_back(SweepModeEntry{row_ratio, {list_a.begin(), list_a.end()}, {list_b.begin(), list_b.end()},
                                    {records.begin(), records.end()}, format, machine});
  return true;
}

namespace {
bool Matches(const RasterFormat& entry, const RasterFormat& f) {
  if (f.type == kRasterBlackOnly) {
    return entry.type == kRasterBlackOnly && entry.black_x == f.black_x && entry.black_y == f.black_y &&
           entry.black_bits == f.black_bits;
  }
  return entry == f;
}
}  // namespace

bool SweepMode::SelectFormat(const RasterFormat& format) {
  layout_.reset();
  selected_ = nullptr;
  current_ = nullptr;
  for (SweepModeEntry& e : entries_) {
    if (!Matches(e.format, format)) continue;
    selected_ = &e;
    current_ = e.machine;
    const int32_t width = static_cast<int32_t>(page_.paper_width) - PageValues::Low(page_.side_margins) -
                          PageValues::High(page_.side_margins);
    layout_ = StoreLayout{static_cast<uint8_t>(e.records.size()), e.records.data(), width,
                          static_cast<int32_t>(PageValues::Low(page_.resolution)), x_resolution_, 600};
    return true;
  }
  return false;
}

std::span<const uint8_t> SweepMode::ListA() const {
  return selected_ != nullptr ? std::span<const uint8_t>(selected_->list_a) : std::span<const uint8_t>();
}

std::span<const uint8_t> SweepMode::ListB() const {
  return selected_ != nullptr ? std::span<const uint8_t>(selected_->list_b) : std::span<const uint8_t>();
}

std::unique_ptr<SweepRecord> SweepMode::NextSweep(RasterStore& store, const PenLayout& layout) {
  if (current_ == nullptr) return nullptr;
  return current_->Run(store, layout, &current_);
}
