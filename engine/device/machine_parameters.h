#pragma once
#include <array>
#include <cstdint>
#include <vector>

class MachineCondition;
class MachineNode;
class ModeArena;
class PenLayout;
class PlaneSourceSet;
class RasterStore;
class RowRangeSource;
class SmartPassRange;
struct PassTableRecord;

// The eight words of the page-format record, in its order.
struct PageValues {
  uint32_t paper_code = 0;
  uint32_t resolution = 0;  // x (low half) and y (high half), 2400 each
  uint32_t paper_height = 0;
  uint32_t paper_width = 0;
  uint32_t side_margins = 0;    // left (low half), right (high half)
  uint32_t vertical_margins = 0;  // top (low half), bottom (high half)
  uint32_t page_word_flag = 0;
  uint32_t media_flag = 0;

  static uint16_t Low(uint32_t w) { return static_cast<uint16_t>(w & 0xFFFF); }
  static uint16_t High(uint32_t w) { return static_cast<uint16_t>(w >> 16); }
};

// What the sweeps of one pen of a machine print with.
struct PenRecord {
  static constexpr int kMaxPlanes = 3;
  uint8_t kind = 0;  // 1 black, 3 colour
  uint8_t plane_count = 0;
  std::array<uint8_t, kMaxPlanes> planes{};
  std::array<RowRangeSource*, kMaxPlanes> ranges{};
  uint16_t first_nozzle = 0;
  uint16_t last_nozzle = 0;
  uint16_t per_pass = 0;
  uint8_t passes = 0;
  std::array<PlaneSourceSet*, kMaxPlanes> sources{};
  // The colour pen's offset cycles per plane; none for black.
  std::array<PassTableRecord*, kMaxPlanes> cycle_a{};
  std::array<PassTableRecord*, kMaxPlanes> cycle_b{};
  int32_t speed = 0;
  int32_t direction_rule = 0;
  uint16_t resolution = 0;       // J (black) or L (colour)
  uint16_t mask_resolution = 0;  // K (black) or M (colour)
};

enum PenRecordIndex : int { kPenKOnly = 0, kPenBlackOfColour = 1, kPenColour = 2, kPenFullBlack = 3 };

// What a machine builder reads: the mode's constants, the pass arithmetic
// and the objects the mode built for every machine.
struct MachineParameters {
  uint16_t x_resolution = 600;
  uint16_t y_resolution = 600;
  PageValues page;
  RasterStore* store = nullptr;
  PenLayout* layout = nullptr;
  ModeArena* arena = nullptr;
  int32_t* mark = nullptr;
  std::vector<uint8_t> k_list;       // {0}
  std::vector<uint8_t> colour_list;  // 1, 2, 3 (with 2-bit colour 1 to 6)
  uint16_t first = 0;
  uint16_t last = 0;
  uint16_t a = 0;
  uint8_t p_k = 0;
  uint16_t n_k = 0;
  uint16_t b = 0;
  uint16_t c = 0;
  uint16_t d = 0;
  uint8_t p_c = 0;
  uint8_t p_m = 0;
  uint16_t n_c = 0;
  uint16_t n_m = 0;
  uint16_t e = 0;
  uint16_t f = 0;
  uint16_t g = 0;
  uint16_t h = 0;
  uint16_t j = 0;
  uint16_t k = 0;
  uint16_t l = 0;
  uint16_t m = 0;
  uint16_t black_depth_less_20 = 0;
  uint16_t colour_depth_less_10 = 0;
  PlaneSourceSet* black_set = nullptr;
  PlaneSourceSet* k_only_set = nullptr;
  std::array<PlaneSourceSet*, 3> colour_sets{};
  std::array<PassTableRecord*, 3> pass_first{};
  std::array<PassTableRecord*, 3> pass_second{};
  MachineCondition* always_true = nullptr;
  MachineCondition* always_false = nullptr;
  MachineCondition* colour_fill = nullptr;
  MachineNode* no_action = nullptr;
  SmartPassRange* full_black_range = nullptr;
  std::array<PenRecord, 4> pens{};
};

class MachineState;
using MachineBuilder = MachineState* (*)(const MachineParameters&);
