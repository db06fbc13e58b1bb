/*
 * Chooses a print mode by media class and quality and builds it for the page. Each builder fills a
 * block of constants and hands it to BuildSweepMode, which derives the pass counts, creates the
 * source sets, ranges, conditions and pens, has the machine built from them and adds an entry for
 * each raster format the mode accepts. The order inside matters, because the pens use the sets and
 * ranges, and the machine builder gets the finished parameters. The table also makes the raster
 * store and the sweep sender, which get the same pacing estimator.
 */
#include "engine/device/print_mode_table.h"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/device/machine_actions.h"
#include "engine/device/machine_builders.h"
#include "engine/device/machine_conditions.h"
#include "engine/device/machine_ranges.h"
#include "engine/device/mode_arena.h"
#include "engine/device/pass_mask.h"
#include "engine/device/plane_source_set.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_record.h"
#include "engine/device/sweep_sender.h"

namespace {

// The constants of one build of a mode.
struct ModeConstants {
  // The entries are added under f1. f2 gives the second resolutions of the plane records and
  // decides whether colour is built as 2-bit.
  RasterFormat f1;
  RasterFormat f2;
  uint16_t black_depth;
  uint16_t colour_depth;
  uint16_t first, last;  // the full black range
  // In each of these triples the last two are an inclusive nozzle band and the first is what
  // divides it into passes: 128, 1, 256 is 2 passes.
  uint16_t a, b, c;      // black-only sweeps
  uint16_t d, e, f;      // the black part of colour sweeps
  uint16_t g, h;         // the colour nozzles
  // In this order: black data resolution, black mask resolution, colour data resolution, colour
  // mask resolution.
  uint16_t j, k, l, m;
  int32_t black_speed, black_rule;
  int32_t colour_speed, colour_rule;
  // For the pen that uses the whole first..last range in one pass.
  int32_t full_speed;
  // Sources keep pointers to the single masks, so the arrays behind these spans must outlive the
  // mode.
  std::span<const PassMask> black_masks;
  // Colour masks: the first-bit, second-bit and both-bits sets of paired
  // sources; the first alone masks 1-bit colour.
  std::span<const PassMask> colour_masks1;
  std::span<const PassMask> colour_masks2;
  std::span<const PassMask> colour_masks3;
  const uint8_t* pass_table;
  MachineBuilder machine;  // null: this mode's machine is not built here
};

constexpr RasterFormat kFormat600And2Bit{kRasterBlackAndColour, 600, 600, 1, 300, 300, 2};
constexpr uint16_t kFullRangeRule = kDirectionNearest;

// Answers 0 for a divisor that is not positive, so constants left at zero give zero passes instead
// of a division fault.
uint16_t Div(int a, int b) { return static_cast<uint16_t>(b > 0 ? a / b : 0); }

std::vector<uint8_t> ColourPlanes(bool two_bit) {
  // Each first-bit plane is followed by its second-bit plane, three higher.
  return two_bit ? std::vector<uint8_t>{1, 4, 2, 5, 3, 6} : std::vector<uint8_t>{1, 2, 3};
}

// Picks the source kind for one colour: paired when the data is 2-bit and there are masks, masked
// when it is 1-bit, and plain when there are no masks, as in the quick mode. For 2-bit data plane
// 1 is paired with plane 4, so the caller asks only for planes 1 to 3.
PlaneSourceSet* ColourSet(ModeArena& arena, const ModeConstants& k, uint8_t plane, bool two_bit, RasterStore* store,
                          const ModeRequest& r) {
  const MaskGeometry geometry{r.x_resolution, r.y_resolution, k.m, k.l};
  if (two_bit && !k.colour_masks1.empty()) {
    return arena.AddSourceSet(MakePairedSet(k.colour_masks1, k.colour_masks2, k.colour_masks3, plane,
                                            static_cast<uint8_t>(plane + 3), store, geometry));
  }
  if (!k.colour_masks1.empty()) return arena.AddSourceSet(MakeMaskedSet(k.colour_masks1, plane, store, geometry));
  return arena.AddSourceSet(MakeUnmaskedSet(plane, Div(600, k.l), store));
}

// Builds the mode's objects for one pair of formats, its machine and its
// entries.
void BuildSweepMode(SweepMode& mode, const ModeConstants& k, const ModeRequest& r) {
  // Objects made below go into the mode's own arena, so building twice for one mode adds to what
  // is already there.
  ModeArena& arena = *mode.arena();
  MachineParameters p;
  p.x_resolution = r.x_resolution;
  p.y_resolution = r.y_resolution;
  p.page = r.page;
  p.store = r.store;
  p.layout = r.layout;
  p.arena = &arena;
  const bool two_bit = k.f2.colour_bits == 2;

  // Pass arithmetic.
  p.first = k.first;
  p.last = k.last;
  p.a = k.a;
  p.b = k.b;
  p.c = k.c;
  p.d = k.d;
  p.e = k.e;
  p.f = k.f;
  p.g = k.g;
  p.h = k.h;
  p.j = k.j;
  p.k = k.k;
  p.l = k.l;
  p.m = k.m;
  // Passes over the black-only band, then nozzles per pass. The band 9..200 with 64 is 192 / 64 =
  // 3 passes of 64.
  p.p_k = static_cast<uint8_t>(Div(k.c - k.b + 1, k.a));
  p.n_k = Div(k.c - k.b + 1, p.p_k);
  p.p_c = static_cast<uint8_t>(Div(k.f - k.e + 1, k.d));
  p.n_c = Div(k.f - k.e + 1, p.p_c);
  // The colour band counts double against d. For 64 nozzles, d = 64 gives 2 passes of 32, d = 32
  // gives 4 of 16 and d = 16 gives 8 of 8.
  p.p_m = static_cast<uint8_t>(Div(2 * (k.h - k.g + 1), k.d));
  p.n_m = Div(k.h - k.g + 1, p.p_m);
  // The depths must be at least 20 and 10, or these 16-bit values wrap round. 457 gives 437 and,
  // below, 138 gives 128.
  p.black_depth_less_20 = static_cast<uint16_t>(k.black_depth - 20);
  p.colour_depth_less_10 = static_cast<uint16_t>(k.colour_depth - 10);

  // Plane records.
  std::vector<PlaneRecord> records;
  records.push_back({0, k.black_depth, k.f1.black_x, k.f2.black_x, k.f1.black_y, k.f2.black_y, 1});
  // The colour planes share one record and differ only in the plane number set in the loop.
  const PlaneRecord colour{1, k.colour_depth, k.f1.colour_x, k.f2.colour_x,
                           std::min(k.f1.colour_y, k.f2.colour_y), k.f2.colour_y, 1};
  for (uint8_t plane : ColourPlanes(two_bit)) {
    PlaneRecord record = colour;
    record.plane = plane;
    records.push_back(record);
  }

  // Plane lists.
  const uint8_t rows_per_colour_row = static_cast<uint8_t>(std::max<int>(1, Div(k.f1.black_y, k.f1.colour_y)));
  // Planes that get blank rows when a page carries black only, with one end mark per black row:
  // for 2-bit colour under 600-dpi black that is 1, 4, 2, 5, 3, 6, end, end.
  std::vector<uint8_t> colour_blank = ColourPlanes(two_bit);
  colour_blank.insert(colour_blank.end(), rows_per_colour_row, kPlaneListEnd);
  std::vector<uint8_t> colour_a;
  if (k.f2.colour_y < k.f1.colour_y) {
    colour_a = {0, 4, 5, 6, 7, 0, 1, 2, 3, 7};
  } else {
    // The black rows come first, then the colour planes: 0, 0, 1, 4, 2, 5, 3, 6, end for 600-dpi
    // black and 2-bit colour.
    colour_a.assign(rows_per_colour_row, 0);
    for (uint8_t plane : ColourPlanes(two_bit)) colour_a.push_back(plane);
    colour_a.push_back(kPlaneListEnd);
  }
  p.k_list = {0};
  p.colour_list = two_bit ? std::vector<uint8_t>{1, 2, 3, 4, 5, 6} : std::vector<uint8_t>{1, 2, 3};

  // Plane source sets.
  p.k_only_set = arena.AddSourceSet(MakeUnmaskedSet(0, Div(600, k.j), r.store));
  p.black_set = k.black_masks.empty()
                    ? arena.AddSourceSet(MakeUnmaskedSet(0, Div(600, k.j), r.store))
                    : arena.AddSourceSet(MakeMaskedSet(k.black_masks, 0, r.store,
                                                       MaskGeometry{r.x_resolution, r.y_resolution, k.k, k.j}));
  // Three sets are enough for 2-bit colour too, since each paired source also reads the plane
  // three higher.
  for (uint8_t i = 0; i < 3; ++i) p.colour_sets[i] = ColourSet(arena, k, static_cast<uint8_t>(i + 1), two_bit, r.store, r);

  // Pass tables, the sweep mark and the shared machine objects.
  for (auto& t : p.pass_first) t = arena.AddPassTable(k.pass_table, p.p_m);
  for (auto& t : p.pass_second) t = arena.AddPassTable(k.pass_table, p.p_m);
  p.mark = arena.AddInteger(-10000);
  // Used twice: as the full black range of the parameters and as the range of the full-black pen
  // below.
  SmartPassRange* smart = arena.Make<SmartPassRange>(8, 0, k.first, k.last, 0, r.store, r.layout);
  if (smart != nullptr) {
    smart->SetPlane(0);
    smart->AddBlankPlane(0);
    for (uint8_t plane : p.colour_list) smart->AddOtherPlane(plane);
  }
  p.full_black_range = smart;
  PlaneWindowRange* black_rows = arena.Make<PlaneWindowRange>(1000, r.store);
  if (black_rows != nullptr) black_rows->SetPlane(0);
  std::array<PlaneWindowRange*, 3> colour_rows{};
  for (uint8_t i = 0; i < 3; ++i) {
    colour_rows[i] = arena.Make<PlaneWindowRange>(p.n_m, r.store);
    if (colour_rows[i] != nullptr) colour_rows[i]->SetPlane(static_cast<uint8_t>(i + 1));
  }
  p.always_true = arena.Make<AlwaysTrue>();
  p.always_false = arena.Make<AlwaysFalse>();
  // Rows of the whole colour band: 2 passes of 32, 4 of 16 and 8 of 8 all come to 64.
  const uint16_t fill = static_cast<uint16_t>(p.p_m * p.n_m);
  // AnyOf is made from two conditions at a time, so the three tests are nested.
  p.colour_fill = arena.Make<AnyOf>(
      arena.Make<UnmarkedAtLeast>(p.n_m, r.store, 1),
      arena.Make<AnyOf>(arena.Make<LimitWithin>(fill, 255, r.store, 1, kCountPending),
                        arena.Make<PageEndWithin>(fill, r.store, 1, kCountPending)));
  p.no_action = arena.Make<NoAction>();

  // Pen records.
  PenRecord& k_only = p.pens[kPenKOnly];
  k_only.kind = 1;
  k_only.plane_count = 1;
  k_only.planes[0] = 0;
  k_only.ranges[0] = black_rows;
  k_only.first_nozzle = k.b;
  k_only.last_nozzle = k.c;
  k_only.per_pass = p.n_k;
  k_only.passes = p.p_k;
  k_only.sources[0] = p.black_set;
  k_only.speed = k.black_speed;
  k_only.direction_rule = k.black_rule;
  k_only.resolution = k.j;
  k_only.mask_resolution = k.k;

  PenRecord& black_of_colour = p.pens[kPenBlackOfColour];
  // Copied once k_only is complete; a field added to k_only after this line would not reach the
  // copy. Both pens point to the same black set, so a step made through one also moves the mask
  // the other uses next.
  black_of_colour = k_only;
  black_of_colour.first_nozzle = k.e;
  black_of_colour.last_nozzle = k.f;
  black_of_colour.per_pass = p.n_c;
  black_of_colour.passes = p.p_c;

  PenRecord& colour_pen = p.pens[kPenColour];
  colour_pen.kind = 3;
  colour_pen.plane_count = 3;
  // Slot i holds plane i + 1 with its range, sources and pass tables, so the arrays must stay in
  // the same order.
  for (uint8_t i = 0; i < 3; ++i) {
    colour_pen.planes[i] = static_cast<uint8_t>(i + 1);
    colour_pen.ranges[i] = colour_rows[i];
    colour_pen.sources[i] = p.colour_sets[i];
    colour_pen.cycle_a[i] = p.pass_first[i];
    colour_pen.cycle_b[i] = p.pass_second[i];
  }
  colour_pen.first_nozzle = k.g;
  colour_pen.last_nozzle = k.h;
  colour_pen.per_pass = p.n_m;
  colour_pen.passes = p.p_m;
  colour_pen.speed = k.colour_speed;
  colour_pen.direction_rule = k.colour_rule;
  colour_pen.resolution = k.l;
  colour_pen.mask_resolution = k.m;

  PenRecord& full = p.pens[kPenFullBlack];
  // Starts from the black-only pen and keeps its speed-independent settings such as the
  // resolutions, but takes the whole nozzle range at once: 1..300 is one pass of 300 and 9..292
  // one pass of 284.
  full = k_only;
  full.ranges[0] = smart;
  full.first_nozzle = k.first;
  full.last_nozzle = k.last;
  full.per_pass = static_cast<uint16_t>(k.last - k.first + 1);
  full.passes = 1;
  full.sources[0] = p.k_only_set;
  full.speed = k.full_speed;
  full.direction_rule = kFullRangeRule;

  // The parameters have to be complete here, as the builder gets the pens, sets and conditions
  // through them. Without a builder the entries get a null machine.
  MachineState* machine = k.machine != nullptr ? k.machine(p) : nullptr;
  mode.KeepParameters(p);

  // Entries.
  RasterFormat black_only = k.f1;
  black_only.type = kRasterBlackOnly;
  const std::vector<uint8_t> k_list_a{0, kPlaneListEnd};
  const std::vector<uint8_t> no_blank{kPlaneListEnd};
  // The ratio is the grid rows per black row: 1 at 600 and 2 at 300. The colour planes go in the
  // second list, for blank rows.
  mode.AddEntry(black_only, static_cast<uint8_t>(Div(600, k.f1.black_y)), k_list_a, colour_blank, records, machine);
  // Taken from the coarser of black and colour: 600 over 300 gives 2.
  const uint8_t ratio = static_cast<uint8_t>(Div(600, std::min(k.f1.black_y, k.f1.colour_y)));
  mode.AddEntry(k.f1, ratio, colour_a, no_blank, records, machine);
  // A mode built for 2-bit colour also takes 1-bit colour at 300 dpi. With the first-bit planes
  // blank, a paired source has only second bits to print, so such a dot goes through the
  // second-bit mask alone. The two leading zeros of the list stand for two black rows per colour
  // row.
  if (k.f1.colour_x == 300 && k.f1.colour_y == 300 && k.f1.colour_bits == 2) {
    RasterFormat one_bit = k.f1;
    one_bit.colour_bits = 1;
    // 1-bit colour rows go to the second-bit rings; the first-bit rings
    // get blank rows.
    const std::vector<uint8_t> list_a{0, 0, 4, 5, 6, kPlaneListEnd};
    const std::vector<uint8_t> list_b{1, 2, 3, kPlaneListEnd};
    mode.AddEntry(one_bit, ratio, list_a, list_b, records, machine);
  }
}

std::unique_ptr<SweepMode> NewMode(const ModeRequest& r) {
  return std::make_unique<SweepMode>(r.page, r.x_resolution, std::make_unique<ModeArena>());
}

bool WriteOnly(const ModeRequest& r) { return r.link_kind == kLinkWriteOnly; }

// The 600-dpi modes: black first..last and the sweep codes they share.
ModeConstants FineModeBase(const ModeRequest& r) {
  // The black bands, masks, pass table and machine stay zero or empty here, and the caller has to
  // set those its mode needs. Without SetBlack the pass counts come out as 0.
  ModeConstants k{};
  k.f1 = kFormat600And2Bit;
  k.f2 = kFormat600And2Bit;
  k.black_depth = 457;
  k.colour_depth = 138;
  // Over a write-only link the full range is 9..292, 284 nozzles, instead of all 300.
  k.first = WriteOnly(r) ? 9 : 1;
  k.last = WriteOnly(r) ? 292 : 300;
  k.g = 1;
  k.h = 64;
  k.j = 600;
  k.k = 600;
  k.l = 300;
  k.m = 300;
  k.black_speed = 20;
  k.black_rule = kDirectionIncreasing;
  k.colour_speed = 20;
  k.colour_rule = kDirectionDecreasing;
  k.full_speed = 15;
  return k;
}

void SetBlack(ModeConstants& k, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f) {
  k.a = a;
  k.b = b;
  k.c = c;
  k.d = d;
  k.e = e;
  k.f = f;
}

}  // namespace

// Marks a cell without a mode. Lookup compares builders with this function's address, so such
// cells must hold it and not some other builder that answers null.
std::unique_ptr<SweepMode> NoPrintMode(const ModeRequest&) { return nullptr; }

// Builds twice into one mode, so that it has entries for 300-dpi and for 600-dpi black rows. No
// masks are set, because every band is covered in one pass.
std::unique_ptr<SweepMode> BuildQuickMode(const ModeRequest& r) {
  auto mode = NewMode(r);
  ModeConstants k{};
  k.first = 1;
  k.last = 300;
  if (WriteOnly(r)) {
    // 9..264 is 256 nozzles and 9..136 is 128, so both divide into one pass; the colour band gives
    // 2 * 64 / 128 = 1 as well.
    SetBlack(k, 256, 9, 264, 128, 9, 136);
  } else {
    SetBlack(k, 300, 1, 300, 128, 1, 128);
  }
  k.g = 1;
  k.h = 64;
  k.k = 600;
  k.l = 300;
  k.m = 300;
  k.colour_depth = 74;
  k.black_rule = kDirectionNearest;
  k.colour_rule = kDirectionNearest;
  k.full_speed = 20;
  k.pass_table = pass_tables::kZero;
  k.machine = BuildQuickMachine;

  // 300-dpi black rows (300 or 600 rows an inch in the second format).
  k.f1 = {kRasterBlackAndColour, 300, 300, 1, 300, 300, 1};
  k.f2 = {kRasterBlackAndColour, 300, 600, 1, 300, 300, 1};
  k.black_depth = 161;
  k.j = 300;
  k.black_speed = k.colour_speed = 25;
  BuildSweepMode(*mode, k, r);

  // 600-dpi black rows: the black data is read at its own resolution.
  k.f1 = k.f2 = {kRasterBlackAndColour, 600, 600, 1, 300, 300, 1};
  k.black_depth = 321;
  k.j = 600;
  k.black_speed = k.colour_speed = 20;
  BuildSweepMode(*mode, k, r);
  return mode;
}

std::unique_ptr<SweepMode> BuildNormalMode(const ModeRequest& r) {
  auto mode = NewMode(r);
  ModeConstants k = FineModeBase(r);
  // One pass puts 192 nozzles down at once and leaves the black masks empty, so black is unmasked.
  // Otherwise 256 nozzles at 128 a pass make two passes with a mask each sweep. Colour takes two
  // passes either way, as d is 64 in both.
  if (r.one_pass) {
    SetBlack(k, 192, k.first, static_cast<uint16_t>(k.first + 191), 64, k.first, static_cast<uint16_t>(k.first + 63));
    k.machine = BuildNormalOnePassMachine;
  } else {
    SetBlack(k, 128, k.first, static_cast<uint16_t>(k.first + 255), 64, k.first,
             static_cast<uint16_t>(k.first + 127));
    k.black_masks = pass_masks::kTwoPassPair;
    k.machine = BuildNormalMachine;
  }
  k.colour_masks1 = pass_masks::kTwoPass2x24Pair;
  k.colour_masks2 = pass_masks::kNormalColourFull;
  k.colour_masks3 = pass_masks::kNormalColourFull;
  k.pass_table = pass_tables::kZero;
  BuildSweepMode(*mode, k, r);
  return mode;
}

namespace {

// What sets the multi-pass modes apart: their black nozzle bands (the
// black-only sweeps a..c, the black part of colour sweeps d..f), masks,
// pass table and machine.
struct MultiPassConstants {
  // The builders below fill this by position, so a new or moved field changes the meaning of their
  // lists.
  uint16_t a, b, c, d, e, f;
  std::span<const PassMask> black_masks;
  std::span<const PassMask> colour_masks1, colour_masks2, colour_masks3;
  const uint8_t* pass_table;
  MachineBuilder machine;
};

std::unique_ptr<SweepMode> BuildMultiPassMode(const ModeRequest& r, const MultiPassConstants& m) {
  auto mode = NewMode(r);
  ModeConstants k = FineModeBase(r);
  // The bands the callers give lie within 9..292, so they fit the shorter range of a write-only
  // link as well; the link kind changes only the full black range.
  SetBlack(k, m.a, m.b, m.c, m.d, m.e, m.f);
  k.black_masks = m.black_masks;
  k.colour_masks1 = m.colour_masks1;
  k.colour_masks2 = m.colour_masks2;
  k.colour_masks3 = m.colour_masks3;
  k.pass_table = m.pass_table;
  k.machine = m.machine;
  BuildSweepMode(*mode, k, r);
  return mode;
}

}  // namespace

std::unique_ptr<SweepMode> BuildThreePassMode(const ModeRequest& r) {
  // Black has 192 / 64 = 3 passes alone and 96 / 32 = 3 with colour, while colour has 128 / 32 =
  // 4.
  return BuildMultiPassMode(r, {64, 9, 200, 32, 9, 104, pass_masks::kThreePass, pass_masks::kQuarter, pass_masks::kHalf,
                                pass_masks::kThreeQuarter, pass_tables::kThreePass, BuildThreePassMachine});
}

std::unique_ptr<SweepMode> BuildFineMode(const ModeRequest& r) {
  // Black has 96 / 32 = 3 passes alone and 48 / 16 = 3 with colour; colour has 128 / 16 = 8.
  return BuildMultiPassMode(r, {32, 25, 120, 16, 73, 120, pass_masks::kThreePass, pass_masks::kEighth,
                                pass_masks::kQuarterEightPass, pass_masks::kHalfEightPass, pass_tables::kEightPass,
                                BuildFineMachine});
}

std::unique_ptr<SweepMode> BuildFourPassMode(const ModeRequest& r) {
  // Black has 128 / 32 = 4 passes alone and 64 / 16 = 4 with colour; colour has 8.
  return BuildMultiPassMode(r, {32, 9, 136, 16, 57, 120, pass_masks::kFourPass, pass_masks::kEighth,
                                pass_masks::kQuarterEightPass, pass_masks::kHalfEightPass, pass_tables::kEightPass,
                                BuildFourPassMachine});
}

PrintModeTable::PrintModeTable(IOManBase* io) : estimator_({8, 16}, {8, 2}), io_(io) {
  // Gives any cell that the rows below do not reach a builder that can be called.
  cells_.fill(NoPrintMode);
  // The row is the media class and the column the quality, so class 0 with quality 2 is the quick
  // mode.
  const ModeBuilder rows[][kQualities] = {
      {BuildThreePassMode, BuildNormalMode, BuildQuickMode},     // 0
      {NoPrintMode, NoPrintMode, NoPrintMode},                   // 1
      {BuildFineMode, BuildThreePassMode, BuildThreePassMode},   // 2
      {BuildFourPassMode, BuildFineMode, BuildThreePassMode},    // 3
      {BuildFineMode, BuildFineMode, BuildThreePassMode},        // 4
      {BuildFourPassMode, BuildFineMode, BuildThreePassMode},    // 5
      {BuildFourPassMode, BuildFineMode, BuildThreePassMode},    // 6
      {BuildFourPassMode, BuildFineMode, BuildThreePassMode},    // 7
  };
  for (int row = 0; row < 8; ++row) {
    for (int q = 0; q < kQualities; ++q) cells_[row * kQualities + q] = rows[row][q];
  }
}

PrintModeTable::~PrintModeTable() = default;

ModeBuilder PrintModeTable::Builder(int32_t media_class, int32_t quality) const {
  // Values out of range answer NoPrintMode, not null, so the result can be called without a check.
  if (quality < 0 || quality >= kQualities || media_class < 0 || media_class >= kMediaClasses) return NoPrintMode;
  return cells_[media_class * kQualities + quality];
}

std::unique_ptr<SweepMode> PrintModeTable::Lookup(int32_t media_class, int32_t quality, const PageValues& page,
                                                  bool one_pass, uint32_t, int32_t link_kind, RasterStore* store,
                                                  PenLayout* layout) {
  // Leaves before the estimator is touched, so a bad quality does not change its setting.
  if (quality < 0 || quality >= kQualities) return nullptr;
  estimator_.SetQuality(quality);
  ModeBuilder builder = Builder(media_class, quality);
  // A class without a mode, or one out of range, prints like class 0: class 1 with quality 1 gets
  // the normal mode.
  if (builder == NoPrintMode) builder = Builder(0, quality);
  const ModeRequest request{x_resolution_, y_resolution_, one_pass, page, link_kind, store, layout};
  return builder(request);
}

std::unique_ptr<RasterStore> PrintModeTable::CreateRasterStore() {
  // The store gets a pointer to a member of this table, so the table has to outlive it.
  auto store = std::make_unique<RasterStore>(&estimator_);
  store->SetWaitLimit(store_wait_ms_);
  return store;
}

std::unique_ptr<SweepSender> PrintModeTable::CreateSweepSender(RasterStore* store, PenLayout* layout,
                                                               SCPProtocol* protocol, const SCPPageFormat& format,
                                                               int32_t media_class, int32_t quality) {
  SweepSender::Setup setup;
  setup.store = store;
  setup.layout = layout;
  setup.protocol = protocol;
  setup.io = io_;
  // The same estimator that the store was given and whose quality Lookup sets, so this table must
  // outlive the sender too.
  setup.estimator = &estimator_;
  setup.format = format;
  setup.media_class = media_class;
  setup.quality = quality;
  setup.x_resolution = x_resolution_;
  return std::make_unique<SweepSender>(setup);
}
