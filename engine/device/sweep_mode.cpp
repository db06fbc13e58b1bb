/*
 * Matches a page's raster format to one of the stored entries and hands out the sweeps that the
 * entry's state machine plans. Entries are added first, then SelectFormat picks one, makes the
 * store layout from it and sets the node where NextSweep begins. The selection and the layout
 * point into entries owned here, so they hold until the next SelectFormat or the end of the
 * object. Without a selection the lists are empty and NextSweep answers null.
 */
#include "engine/device/sweep_mode.h"

#include "engine/device/machine_node.h"
#include "engine/device/mode_arena.h"
#include "engine/device/sweep_record.h"

SweepMode::SweepMode(const PageValues& page, uint16_t x_resolution, std::unique_ptr<ModeArena> arena)
    : page_(page), x_resolution_(x_resolution), arena_(std::move(arena)) {
  // Room for the full number of entries is taken at once, so a later AddEntry does not move
  // entries that selected_ and layout_ point to.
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

constexpr uint8_t kListEnd = 7;

// The plane-list groups of one row each, up to each end marker.
std::vector<std::vector<uint8_t>> Groups(const std::vector<uint8_t>& list) {
  std::vector<std::vector<uint8_t>> groups(1);
  for (uint8_t plane : list) {
    if (plane == kListEnd)
      groups.emplace_back();
    else
      groups.back().push_back(plane);
  }
  // Drops the group opened by the last end marker, so a list has to close with one or its last
  // planes are lost. {0, 1, 7, 2, 7} gives {0, 1} and {2}; an empty list gives no groups.
  groups.pop_back();
  return groups;
}

// A colour-only page through an entry for black and colour: each row's
// black slots become blank rows of the black ring.
SweepModeEntry ColourOnly(const SweepModeEntry& e, const RasterFormat& format) {
  SweepModeEntry d{e.row_ratio, {}, {}, e.records, format, e.machine};
  const auto a = Groups(e.list_a);
  const auto b = Groups(e.list_b);
  // With list_a {0, 1, 7} and list_b {2, 7} the result is {1, 7} and {0, 2, 7}: the black slot
  // moves to list_b, ahead of that row's own planes.
  for (size_t i = 0; i < a.size(); ++i) {
    for (uint8_t plane : a[i]) {
      if (plane == 0)
        d.list_b.push_back(0);
      else
        d.list_a.push_back(plane);
    }
    // A shorter list_b is repeated over the rows of list_a. The test for empty also keeps the
    // modulo from dividing by zero.
    if (!b.empty())
      for (uint8_t plane : b[i % b.size()]) d.list_b.push_back(plane);
    d.list_a.push_back(kListEnd);
    d.list_b.push_back(kListEnd);
  }
  return d;
}
}  // namespace

bool SweepMode::SelectFormat(const RasterFormat& format) {
  // The old selection is dropped before the search, so a failed search leaves nothing selected and
  // no pointer into a colour_only_ entry that is about to be replaced.
  layout_.reset();
  selected_ = nullptr;
  current_ = nullptr;
  SweepModeEntry* match = nullptr;
  for (SweepModeEntry& e : entries_) {
    if (Matches(e.format, format)) {
      match = &e;
      break;
    }
  }
  // No mode has entries for colour-only rasters: they print through the
  // first entry for black and colour rows with the same colour format.
  if (match == nullptr && format.type == kRasterColourOnly) {
    for (const SweepModeEntry& e : entries_) {
      if (e.format.type == kRasterBlackAndColour && e.format.colour_x == format.colour_x &&
          e.format.colour_y == format.colour_y && e.format.colour_bits == format.colour_bits) {
        colour_only_ = std::make_unique<SweepModeEntry>(ColourOnly(e, format));
        match = colour_only_.get();
        break;
      }
    }
  }
  if (match != nullptr) {
    SweepModeEntry& e = *match;
    selected_ = &e;
    // Selecting sets the machine back to the entry's start node, also when the same format is
    // selected again.
    current_ = e.machine;
    // Both side margins are packed into one value, one in the low and one in the high part; the
    // printable width is the paper width less both.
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
  // Run gets the address of current_, so the machine can move on to another node for the next
  // call.
  return current_->Run(store, layout, &current_);
}
