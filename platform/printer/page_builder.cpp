#include "platform/printer/page_builder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/printer/sweep_columns.h"
#include "platform/printer/sweep_command.h"

namespace printer {

bool InkPlane::Dot(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height || static_cast<size_t>(y) >= rows.size()) return false;
  const PlaneRow& row = rows[static_cast<size_t>(y)];
  const size_t byte = static_cast<size_t>(x) / 8;
  return byte < row.size() && ((row[byte] >> (7 - x % 8)) & 1);
}

size_t InkPlane::CountDots() const {
  size_t n = 0;
  for (const PlaneRow& row : rows)
    for (uint8_t b : row) n += static_cast<size_t>(std::popcount(b));
  return n;
}

void InkPlane::CopyRow(int32_t y, uint8_t* out, size_t n) const {
  size_t have = 0;
  if (y >= 0 && y < height && static_cast<size_t>(y) < rows.size()) {
    const PlaneRow& row = rows[static_cast<size_t>(y)];
    have = std::min(row.size(), n);
    if (have != 0) std::memcpy(out, row.data(), have);
  }
  if (n > have) std::memset(out + have, 0, n - have);
}

namespace {

// The largest sheet the printer takes, grid dots: wide paper, and banner
// paper fifty pages long.
constexpr int64_t kMaxWidth = 600 * 24;
constexpr int64_t kMaxHeight = 600 * 11 * 60;

// What the planes of one page may hold in row bytes: a banner page of wide
// paper, not whatever a stream asks for.
constexpr size_t kPageBudget = size_t{512} << 20;
// What the budget counts for each row a layer lists, besides its bytes.
constexpr size_t kRowSlot = sizeof(std::vector<uint8_t>);

// A plane while its page prints: rows grow as dots land on them, within the
// page's budget. Layer 0 holds the dots printed; a drop on a dot that has
// one goes to layer 1, and one more to layer 2 (where further drops stay).
struct Canvas {
  using Rows = PlaneRows;
  std::array<Rows, 3> layers;
  int32_t width = 0;

  // Rows are cut from the page's memory.
  explicit Canvas(const std::shared_ptr<RowMemory>& memory)
      : layers{Rows(RowAllocator<PlaneRow>(memory)), Rows(RowAllocator<PlaneRow>(memory)),
               Rows(RowAllocator<PlaneRow>(memory))} {}

  // False when the dot does not fit the budget.
  bool Set(int32_t x, int32_t y, size_t* budget) {
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
    for (Rows& rows : layers) {
      uint8_t* byte = Byte(rows, x, y, Room(), budget);
      if (byte == nullptr) return false;
      if ((*byte & bit) == 0) {
        *byte |= bit;
        width = std::max(width, x + 1);
        return true;
      }
    }
    return true;
  }

  // Row bytes a new row is given room for: the page's width so far, so
  // that a row is rarely allocated twice.
  size_t Room() const { return (static_cast<size_t>(width) + 7) / 8; }

  // The layer's byte under the dot, grown within the budget (`room` is
  // only allocated); null when it does not fit.
  static uint8_t* Byte(Rows& rows, int32_t x, int32_t y, size_t room, size_t* budget) {
    const size_t byte = static_cast<size_t>(x) / 8;
    const size_t row_at = static_cast<size_t>(y);
    size_t grow = 0;
    if (row_at >= rows.size()) grow += (row_at + 1 - rows.size()) * kRowSlot;
    const size_t have = row_at < rows.size() ? rows[row_at].size() : 0;
    if (byte >= have) grow += byte + 1 - have;
    if (grow > *budget) return nullptr;
    *budget -= grow;
    // New rows take the memory of the list that holds them.
    while (rows.size() <= row_at) rows.emplace_back(RowAllocator<uint8_t>(rows.get_allocator()));
    PlaneRow& row = rows[row_at];
    if (byte >= row.size()) {
      if (row.capacity() == 0) row.reserve(std::max(byte + 1, room));
      row.resize(byte + 1, 0);
    }
    return &row[byte];
  }

  // A layer as a plane of the page's size: its rows handed over, cut to
  // the height.
  static InkPlane Take(Rows& rows, int32_t width_all, int32_t height_all) {
    InkPlane plane;
    plane.width = width_all;
    plane.height = height_all;
    if (rows.size() > static_cast<size_t>(height_all)) rows.resize(static_cast<size_t>(height_all));
    plane.rows = std::move(rows);
    return plane;
  }
};

// The first grid dots of the cells of one ink's drops of one cell size.
struct OriginCanvas {
  int32_t dot = 0;
  int32_t pitch = 0;
  Canvas canvas;
};

// One page from its start move to its end moves (or its abort): what the
// sweeps printed, and what the next commands of the page must agree with.
struct PageState {
  // Where the rows of every plane of the page are cut from.
  std::shared_ptr<RowMemory> memory = std::make_shared<RowMemory>();
  std::array<Canvas, 4> canvas = {Canvas(memory), Canvas(memory), Canvas(memory), Canvas(memory)};
  // Per colour ink: where its drops landed, for the picture to draw their
  // footprints. A black drop covers its cell, which `canvas` holds.
  std::array<std::vector<OriginCanvas>, 4> origins;
  PrintedPage page;
  size_t budget = kPageBudget;
  uint32_t move_value = 0;     // M of the start move
  uint32_t move_distance = 0;  // A of the start move
  bool swept = false;          // a print sweep came
  SweepMotion preview;         // of the last print sweep
  bool preview_void = false;   // the sweep it named was cancelled since
};

// The grid dots of one data byte at `dot` grid dots a data dot, leftmost
// first: each bit of `byte` repeated `dot` times, in the low 8 x dot bits.
// With `origins`, only the first grid dot of each data dot: where its
// drop's cell starts.
uint64_t Spread(uint8_t byte, int32_t dot, bool origins = false) {
  static constexpr auto kDoubled = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
      for (unsigned bit = 0; bit < 8; ++bit)
        if ((v >> bit) & 1) t[v] |= static_cast<uint16_t>(3u << (2 * bit));
    return t;
  }();
  if (dot == 1) return byte;
  if (dot == 2) return origins ? kDoubled[byte] & 0xAAAAu : kDoubled[byte];
  const uint64_t run = origins ? uint64_t{1} << (dot - 1) : (uint64_t{1} << dot) - 1;
  uint64_t out = 0;
  for (int bit = 0; bit < 8; ++bit) out = out << dot | ((byte >> (7 - bit) & 1) ? run : 0);
  return out;
}

// Spread for every byte, cell width 1-7 and both kinds, moved up so that
// the byte's first grid dot is bit 63.
constexpr auto kSpreadHigh = [] {
  std::array<std::array<std::array<uint64_t, 256>, 2>, 8> t{};
  for (int dot = 1; dot <= 7; ++dot)
    for (int origins = 0; origins < 2; ++origins) {
      const uint64_t run = origins ? uint64_t{1} << (dot - 1) : (uint64_t{1} << dot) - 1;
      for (unsigned v = 0; v < 256; ++v) {
        uint64_t out = 0;
        for (int bit = 0; bit < 8; ++bit) out = out << dot | ((v >> (7 - bit) & 1) ? run : 0);
        t[dot][origins][v] = out << (64 - 8 * dot);
      }
    }
  return t;
}();

// The dots of one data byte on one page row, dot by dot: the road for rows
// off the sheet's limits or near the page budget, where each dot is judged
// on its own. Drop origins (`origins`) off the sheet are not counted: their
// cells' dots are.
void PlaceDots(uint8_t byte, int64_t x, int64_t py, int32_t dot, Canvas& canvas, PageState& page,
               bool origins = false) {
  for (int bit = 0; bit < 8; ++bit) {
    if ((byte >> (7 - bit) & 1) == 0) continue;
    for (int32_t dx = 0; dx < (origins ? 1 : dot); ++dx) {
      const int64_t px = x + int64_t{bit} * dot + dx;
      if ((px < 0 || py < 0 || px >= kMaxWidth || py >= kMaxHeight ||
           !canvas.Set(static_cast<int32_t>(px), static_cast<int32_t>(py), &page.budget)) &&
          !origins)
        ++page.page.dots_off_page;
    }
  }
}

// What growing a layer's row to hold byte `last` costs the budget.
size_t Growth(const Canvas::Rows& rows, size_t y, size_t last) {
  size_t grow = y >= rows.size() ? (y + 1 - rows.size()) * kRowSlot : 0;
  const size_t have = y < rows.size() ? rows[y].size() : 0;
  return grow + (last >= have ? last + 1 - have : 0);
}

// The same dots a whole page byte at a time: each layer takes the dots the
// layer below already had. Only when the row lies on the sheet and even the
// largest growth of all three layers fits the budget, so that no dot can be
// refused and the outcome is the dot-by-dot one.
bool PlaceRow(uint8_t byte, int64_t x, int64_t py, int32_t dot, Canvas& canvas, PageState& page,
              bool origins = false) {
  const int64_t span = int64_t{8} * dot;
  if (dot < 1 || dot > 7 || x < 0 || py < 0 || py >= kMaxHeight || x + span > kMaxWidth) return false;
  const size_t y = static_cast<size_t>(py);
  const size_t first = static_cast<size_t>(x) / 8;
  const int shift = static_cast<int>(x % 8);
  const int count = static_cast<int>((shift + span + 7) / 8);  // page bytes the span touches
  // The span's dots left-aligned in 64 bits: page byte first + k is bits
  // 63 - 8k down to 56 - 8k.
  const uint64_t dots = Spread(byte, dot, origins) << (64 - span - shift);
  const int last_set = 63 - std::countr_zero(dots);  // the rightmost dot
  const size_t last = first + static_cast<size_t>(last_set / 8);
  // The most one page byte's dots can grow the three layers by: while the
  // budget holds that, there is nothing to count.
  constexpr size_t kMostGrowth = 3 * (kMaxHeight * kRowSlot + kMaxWidth / 8 + 1);
  if (page.budget < kMostGrowth) {
    size_t worst = 0;
    for (const Canvas::Rows& rows : canvas.layers) worst += Growth(rows, y, last);
    if (worst > page.budget) return false;
  }

  uint8_t masks[8] = {};
  for (int k = 0; k < count; ++k) masks[k] = static_cast<uint8_t>(dots >> (56 - 8 * k));
  for (size_t layer = 0; layer < canvas.layers.size(); ++layer) {
    int top = -1;  // the last page byte with a dot for this layer
    for (int k = 0; k < count; ++k)
      if (masks[k]) top = k;
    if (top < 0) break;
    Canvas::Rows& rows = canvas.layers[layer];
    Canvas::Byte(rows, static_cast<int32_t>((first + static_cast<size_t>(top)) * 8), static_cast<int32_t>(py),
                 canvas.Room(), &page.budget);  // fits: checked above
    uint8_t* row = rows[y].data();
    const bool top_layer = layer + 1 == canvas.layers.size();
    for (int k = 0; k <= top; ++k) {
      uint8_t& b = row[first + static_cast<size_t>(k)];
      const uint8_t had = b;
      b |= masks[k];
      // Further drops stay on the top layer.
      masks[k] = top_layer ? 0 : static_cast<uint8_t>(masks[k] & had);
    }
  }
  canvas.width = std::max(canvas.width, static_cast<int32_t>(first * 8 + static_cast<size_t>(last_set) + 1));
  return true;
}

// Where a sweep's bytes land: each data byte column of a nozzle column is
// one byte per nozzle of that column, bit 7 the leftmost dot. The page dot
// under the first dot of a byte column at carriage position `carriage`:
int64_t ColumnX(const SweepColumn& col, int32_t carriage, const PrintSettings& settings, bool down) {
  int64_t x = int64_t{carriage} + settings.head.column_offset[static_cast<size_t>(col.number)] - settings.left_margin;
  if (down) x += col.dot - col.byte;
  return x;
}

// The first page row of nozzle byte i of a column.
int64_t NozzleRow(const SweepColumn& col, size_t i, int32_t paper, const PrintSettings& settings) {
  const int64_t nozzle = int64_t{col.first_nozzle} + (col.odd ? 0 : 1) + 2 * static_cast<int64_t>(i);
  const size_t pen = static_cast<size_t>(col.pen);
  return int64_t{paper} + nozzle * settings.head.pitch[pen] + settings.head.vertical_offset[pen] - settings.top_margin;
}

// One data byte on the page: it covers its data dot's width and the nozzle
// pitch; with `origins`, each drop's cell's first dot is kept there too.
void PlaceByte(uint8_t byte, int64_t x, int64_t row, int32_t pitch, int32_t dot, Canvas& canvas, Canvas* origins,
               PageState& page) {
  for (int32_t dy = 0; dy < pitch; ++dy)
    if (!PlaceRow(byte, x, row + dy, dot, canvas, page)) PlaceDots(byte, x, row + dy, dot, canvas, page);
  if (origins != nullptr && !PlaceRow(byte, x, row, dot, *origins, page, true))
    PlaceDots(byte, x, row, dot, *origins, page, true);
}

// Where the ink of the column's pen keeps the origins of drops of the
// column's cell size; none for the black pen, whose drops cover their
// cells.
Canvas* OriginsFor(const SweepColumn& col, const PrintSettings& settings, PageState& page) {
  if (col.pen == 0) return nullptr;
  const int32_t pitch = settings.head.pitch[static_cast<size_t>(col.pen)];
  std::vector<OriginCanvas>& all = page.origins[static_cast<size_t>(col.pen)];
  for (OriginCanvas& o : all)
    if (o.dot == col.dot && o.pitch == pitch) return &o.canvas;
  all.push_back({col.dot, pitch, Canvas(page.memory)});
  return &all.back().canvas;
}

// A byte column decoded and waiting to be placed: its column, its carriage
// position and where its bytes start.
struct Decoded {
  size_t column;
  int32_t position;
  size_t at;
};

// Byte columns placed together.
constexpr size_t kBatchColumns = 256;

// The most a sweep's dots can grow the page's planes by: every layer's row
// list to the sheet's last row, and each row the sweep's nozzles reach to
// the sheet's width.
size_t SweepGrowth(const SweepCommand& sweep, const PrintSettings& settings) {
  size_t rows = 0;
  bool black = false, colour = false;
  for (const SweepColumn& col : sweep.columns) {
    // A colour drop keeps its origin besides its cell's rows.
    rows += size_t{col.nozzles} * (settings.head.pitch[static_cast<size_t>(col.pen)] + (col.pen != 0 ? 1 : 0));
    (col.pen == 0 ? black : colour) = true;
  }
  // The planes whose row lists may grow: black, or three colour inks and
  // their origins.
  const size_t planes = (black ? 1 : 0) + (colour ? 6 : 0);
  return 3 * (planes * kMaxHeight * kRowSlot + rows * (kMaxWidth / 8 + 1));
}

// The drops of many data bytes on one page row, gathered before they land:
// per dot, how many drops (up to three) as three layers of bits, layer k
// set where more than k drops fell.
class RowDrops {
 public:
  // A new row whose dots all lie from page dot `low` on.
  void Start(int64_t low) {
    if (from_ < to_)
      for (auto& layer : layers_) std::fill(layer + from_, layer + to_, 0);
    base_ = static_cast<size_t>(low) / 8;
    from_ = SIZE_MAX, to_ = 0;
    width_ = -1;
  }
  bool Empty() const { return from_ >= to_; }

  // Byte `byte` at `dot` grid dots a data dot (1-7), its first dot at page
  // dot x (only the first dot of each data dot with `origins`).
  void Add(uint8_t byte, int64_t x, int32_t dot, bool origins = false) {
    const size_t first = static_cast<size_t>(x) / 8 - base_;
    const int shift = static_cast<int>(x % 8);
    const size_t count = static_cast<size_t>(shift + 8 * dot + 7) / 8;
    // The span's page bytes in memory order, the first in the low byte:
    // each layer takes the drops the layer below already had, eight bytes
    // at once.
    uint64_t m = __builtin_bswap64(kSpreadHigh[static_cast<size_t>(dot)][origins ? 1 : 0][byte] >> shift);
    for (auto& layer : layers_) {
      uint64_t had;
      std::memcpy(&had, layer + first, 8);
      const uint64_t now = had | m;
      std::memcpy(layer + first, &now, 8);
      m &= had;
      if (m == 0) break;
    }
    from_ = std::min(from_, first);
    to_ = std::max(to_, first + count);
  }

  // Adds the gathered drops to the canvas's row y, each dot's count held
  // at three. The budget must hold the growth.
  void MergeInto(Canvas& canvas, size_t y, PageState& page) {
    uint8_t out[3][kRowBytes];
    size_t last[3] = {0, 0, 0};
    bool changed[3] = {false, false, false};
    // The canvas's bytes from the row's base on, and how many it holds.
    const uint8_t* have[3] = {};
    size_t held[3] = {0, 0, 0};
    for (size_t layer = 0; layer < 3; ++layer) {
      const Canvas::Rows& rows = canvas.layers[layer];
      if (y < rows.size() && rows[y].size() > base_) have[layer] = rows[y].data() + base_, held[layer] = rows[y].size() - base_;
    }
    // Eight bytes at a time: the counts add up bit by bit. Past to_ the
    // gathered layers hold nothing, so the canvas's bytes stay as they are.
    for (size_t k = from_; k < to_; k += 8) {
      uint64_t b[3], a[3];
      for (size_t layer = 0; layer < 3; ++layer) {
        std::memcpy(&b[layer], layers_[layer] + k, 8);
        a[layer] = Word(have[layer], held[layer], k);
      }
      // Counts held as layers add up layer by layer.
      const uint64_t sum[3] = {a[0] | b[0], a[1] | b[1] | (a[0] & b[0]), a[2] | b[2] | (a[1] & b[0]) | (a[0] & b[1])};
      for (size_t layer = 0; layer < 3; ++layer) {
        std::memcpy(out[layer] + k, &sum[layer], 8);
        if (const uint64_t changes = sum[layer] ^ a[layer])
          changed[layer] = true, last[layer] = k + static_cast<size_t>(63 - std::countl_zero(changes)) / 8;
      }
    }
    for (size_t layer = 0; layer < 3; ++layer) {
      if (!changed[layer]) continue;
      Canvas::Rows& rows = canvas.layers[layer];
      if (Canvas::Byte(rows, static_cast<int32_t>((base_ + last[layer]) * 8), static_cast<int32_t>(y), canvas.Room(),
                       &page.budget) == nullptr)
        continue;  // not while the budget holds the sweep
      std::copy(out[layer] + from_, out[layer] + last[layer] + 1, rows[y].data() + base_ + from_);
    }
    canvas.width = std::max(canvas.width, Width());
  }

 private:
  static_assert(std::endian::native == std::endian::little, "words hold a row's bytes first to last");
  // Room for a word read at any byte a row can reach.
  static constexpr size_t kRowBytes = kMaxWidth / 8 + 8;

  // Eight bytes of a canvas row from byte k, 0 past the `held` it holds.
  static uint64_t Word(const uint8_t* row, size_t held, size_t k) {
    uint64_t w = 0;
    if (k + 8 <= held)
      std::memcpy(&w, row + k, 8);
    else
      for (size_t j = k; j < held; ++j) w |= uint64_t{row[j]} << (8 * (j - k));
    return w;
  }

  // The page's width up to the last dot gathered.
  int32_t Width() {
    if (width_ < 0) {
      size_t k = to_;
      while (k > from_ && layers_[0][k - 1] == 0) --k;
      // Bit 0 of a byte is its last dot.
      const size_t blank = k > from_ ? static_cast<size_t>(std::countr_zero(layers_[0][k - 1])) : 0;
      width_ = k > from_ ? static_cast<int32_t>((base_ + k) * 8 - blank) : 0;
    }
    return width_;
  }

  uint8_t layers_[3][kRowBytes] = {};
  size_t base_ = 0, from_ = SIZE_MAX, to_ = 0;
  int32_t width_ = -1;  // -1: not worked out since the row started
};

// Places a batch of byte columns. When the budget cannot run out on the
// sweep (`ample`), no dot can be refused, so the order does not change what
// prints: a column's steps go nozzle row by nozzle row, each page row
// visited once for the whole batch. Otherwise in the order they came.
void PlaceBatch(const SweepCommand& sweep, std::vector<Decoded>& batch, const std::vector<uint8_t>& bytes,
                const PrintSettings& settings, bool down, bool ample, PageState& page) {
  const int32_t paper = sweep.motion.paper_position;
  if (!ample) {
    for (const Decoded& d : batch) {
      const SweepColumn& col = sweep.columns[d.column];
      const int32_t pitch = settings.head.pitch[static_cast<size_t>(col.pen)];
      Canvas& canvas = page.canvas[static_cast<size_t>(col.pen)];
      Canvas* origins = OriginsFor(col, settings, page);
      const int64_t x = ColumnX(col, d.position, settings, down);
      for (size_t i = 0; i < col.nozzles; ++i)
        if (const uint8_t b = bytes[d.at + i])
          PlaceByte(b, x, NozzleRow(col, i, paper, settings), pitch, col.dot, canvas, origins, page);
    }
    return;
  }
  std::stable_sort(batch.begin(), batch.end(), [](const Decoded& a, const Decoded& b) { return a.column < b.column; });
  RowDrops drops, starts;
  for (auto first = batch.begin(); first != batch.end();) {
    const auto last = std::find_if(first, batch.end(), [&](const Decoded& d) { return d.column != first->column; });
    const SweepColumn& col = sweep.columns[first->column];
    const int32_t pitch = settings.head.pitch[static_cast<size_t>(col.pen)];
    Canvas& canvas = page.canvas[static_cast<size_t>(col.pen)];
    Canvas* origins = OriginsFor(col, settings, page);
    // Where each byte column's bytes start on their rows, and the columns'
    // dots on all nozzles.
    int64_t xs[kBatchColumns];
    const uint8_t* column_bytes[kBatchColumns];
    const size_t columns = static_cast<size_t>(last - first);
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (size_t j = 0; j < columns; ++j) {
      xs[j] = ColumnX(col, first[j].position, settings, down);
      column_bytes[j] = bytes.data() + first[j].at;
      low = std::min(low, xs[j]), high = std::max(high, xs[j] + int64_t{8} * col.dot);
    }
    const bool on_sheet = col.dot >= 1 && col.dot <= 7 && low >= 0 && high <= kMaxWidth;
    for (size_t i = 0; i < col.nozzles; ++i) {
      const int64_t row = NozzleRow(col, i, paper, settings);
      if (!on_sheet || row < 0 || row + pitch > kMaxHeight) {
        for (auto d = first; d != last; ++d)
          if (const uint8_t b = bytes[d->at + i])
            PlaceByte(b, ColumnX(col, d->position, settings, down), row, pitch, col.dot, canvas, origins, page);
        continue;
      }
      drops.Start(low);
      if (origins != nullptr) starts.Start(low);
      for (size_t j = 0; j < columns; ++j) {
        const uint8_t b = column_bytes[j][i];
        if (b == 0) continue;
        drops.Add(b, xs[j], col.dot);
        if (origins != nullptr) starts.Add(b, xs[j], col.dot, true);
      }
      if (drops.Empty()) continue;
      for (int32_t dy = 0; dy < pitch; ++dy) drops.MergeInto(canvas, static_cast<size_t>(row + dy), page);
      if (origins != nullptr) starts.MergeInto(*origins, static_cast<size_t>(row), page);
    }
    first = last;
  }
}

// Prints a sweep's data as its command describes it: every step of the
// carriage takes one coded byte column of its nozzle column, coded the one
// way the printer accepts. An error text when they do not fit together;
// the byte columns before the fault are printed. With `fired`, every drop
// the data fires is listed there as well.
std::string RunSweep(const SweepCommand& sweep, const std::vector<uint8_t>& data, const PrintSettings& settings,
                     PageState& page, std::vector<FiredDrop>* fired) {
  const bool down = sweep.motion.direction == 1;
  const bool ample = page.budget >= SweepGrowth(sweep, settings);
  size_t at = 0;
  std::vector<uint8_t> bytes, canonical;
  std::vector<Decoded> batch;
  const auto place = [&] {
    PlaceBatch(sweep, batch, bytes, settings, down, ample, page);
    batch.clear();
    bytes.clear();
  };
  size_t step_number = 0;
  for (const ColumnStep& step : ColumnSteps(sweep)) {
    ++step_number;
    const SweepColumn& col = sweep.columns[static_cast<size_t>(step.column)];
    const size_t start = bytes.size();
    bytes.resize(start + col.nozzles, 0);
    uint8_t* column = bytes.data() + start;
    const auto fail = [&](const std::string& why) {
      bytes.resize(start);
      place();
      return "sweep data of byte column " + std::to_string(step_number) + " (column " + std::to_string(col.number) +
             " at carriage " + std::to_string(step.position) + ") " + why;
    };
    const ColumnDecode d = DecodeColumn(data.data() + at, data.size() - at, column, col.nozzles);
    if (d.fault != ColumnFault::None)
      return fail(std::string("is ") + (d.fault == ColumnFault::Truncated ? "cut short" : "longer than the column") +
                  " at data byte " + std::to_string(at + d.used));
    CanonicalColumn(column, col.nozzles, &canonical);
    if (canonical.size() != d.used || !std::equal(canonical.begin(), canonical.end(), data.begin() + static_cast<std::ptrdiff_t>(at)))
      return fail("is not coded the printer's one way, at data byte " + std::to_string(at));
    at += d.used;
    if (!step.data) {
      if (std::any_of(column, column + col.nozzles, [](uint8_t b) { return b != 0; }))
        return fail("carries ink where the column passes blank");
      bytes.resize(start);
      continue;
    }
    if (fired != nullptr) {
      const int64_t x = ColumnX(col, step.position, settings, down);
      const int32_t pitch = settings.head.pitch[static_cast<size_t>(col.pen)];
      for (size_t i = 0; i < col.nozzles; ++i)
        for (int bit = 0; bit < 8; ++bit)
          if ((column[i] >> (7 - bit)) & 1)
            fired->push_back({col.pen, static_cast<int32_t>(x + int64_t{bit} * col.dot),
                              static_cast<int32_t>(NozzleRow(col, i, sweep.motion.paper_position, settings)), col.dot,
                              pitch});
    }
    batch.push_back({static_cast<size_t>(step.column), step.position, start});
    if (batch.size() == kBatchColumns) place();
  }
  place();
  if (at != data.size())
    return "sweep data of " + std::to_string(data.size()) + " bytes holds " + std::to_string(data.size() - at) +
           " bytes more than its columns";
  return {};
}

std::string MotionText(const SweepMotion& m) {
  return "direction " + std::to_string(m.direction) + ", pens " + std::to_string(m.pen_bits) + ", paper " +
         std::to_string(m.paper_position) + ", carriage " + std::to_string(m.start) + ".." + std::to_string(m.end) +
         ", speed " + std::to_string(m.speed) + ", move " + std::to_string(m.move_distance);
}

PrintedPage Finish(PageState& state) {
  int32_t width = 0;
  int32_t height = 0;
  size_t layers = 0;  // the planes to pack: every ink's first, and the others that hold dots
  for (const Canvas& c : state.canvas) {
    width = std::max(width, c.width);
    height = std::max(height, static_cast<int32_t>(c.layers[0].size()));
    layers += 1 + (c.layers[1].empty() ? 0 : 1) + (c.layers[2].empty() ? 0 : 1);
  }
  for (const auto& ink : state.origins) layers += 3 * ink.size();
  PrintedPage page = std::move(state.page);
  // The planes read whole, width by height, keep to the budget too: rows
  // past it are cut off.
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  const size_t fit = stride == 0 ? static_cast<size_t>(height) : kPageBudget / (stride * layers);
  if (static_cast<size_t>(height) > fit) {
    for (const Canvas& c : state.canvas)
      for (size_t y = fit; y < c.layers[0].size(); ++y)
        for (uint8_t b : c.layers[0][y]) page.dots_off_page += static_cast<uint64_t>(__builtin_popcount(b));
    height = static_cast<int32_t>(fit);
  }
  for (size_t i = 0; i < state.canvas.size(); ++i) {
    Canvas& c = state.canvas[i];
    page.planes[i] = Canvas::Take(c.layers[0], width, height);
    for (size_t more = 0; more < 2; ++more)
      if (!c.layers[more + 1].empty()) page.more_drops[i][more] = Canvas::Take(c.layers[more + 1], width, height);
    for (OriginCanvas& o : state.origins[i]) {
      DropOrigins& d = page.drops[i].emplace_back();
      d.dot = o.dot;
      d.pitch = o.pitch;
      for (size_t k = 0; k < 3; ++k) d.counts[k] = Canvas::Take(o.canvas.layers[k], width, height);
    }
  }
  return page;
}

}  // namespace

namespace {

// The marker values that end the job-start, cancel and purge sequences.
constexpr uint32_t kJobStartMark = 0xDEADBEEF;
constexpr uint32_t kCancelMark = 0xBEEFFEED;
constexpr uint32_t kPurgeMark = 0xBEEFFADE;

bool EndsWithMark(const std::vector<uint8_t>& data, uint32_t mark) {
  if (data.size() < 4) return false;
  const uint8_t* p = data.data() + data.size() - 4;
  return (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]) == mark;
}

// Reads the commands of a stream in order and keeps the page that is open.
class StreamPrinter {
 public:
  StreamPrinter(const PrintSettings& settings, PrintRun& run) : settings_(settings), run_(run) {}

  // False with the run's error set when the command breaks the stream.
  bool Command(const StreamItem& item, size_t frame) {
    const ScpCommand& c = item.command;
    frame_ = frame;
    offset_ = item.offset;
    const bool end_feed = c.code == 385 && c.U8(0) == 5;
    if (end_feed_due_ && !end_feed) return Fail("a page end move without its end feed (paper move kind 5) right after it");
    if (!end_feed) end_feed_may_follow_ = false;
    switch (c.code) {
      case 385:
        return PaperMove(c);
      case 384:
        return Sweep(c);
      case 399:
        return Marker(c);
      case 388:
        if (page_) page_->page.aborted = true;
        pending_.clear();
        return true;
      default:
        // Outside a page, data that no command takes is canned printer
        // data that the printer does not show.
        if (!Printing()) pending_.clear();
        return true;
    }
  }

  void Data(const std::vector<uint8_t>& bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); }

  void End() {
    if (end_feed_due_ && run_.error.empty()) Fail("the stream ends after a page end move without its end feed");
    ClosePage();
  }

 private:
  bool Printing() const { return page_ && !page_->page.aborted; }

  bool Fail(std::string why) {
    run_.error = std::move(why) + " (frame " + std::to_string(frame_) + " at offset " + std::to_string(offset_) + ")";
    run_.error_offset = offset_;
    return false;
  }

  void ClosePage() {
    if (page_) run_.pages.push_back(Finish(*page_));
    page_.reset();
  }

  bool PaperMove(const ScpCommand& c) {
    const uint32_t kind = c.U8(0);
    const uint32_t value = c.U8(1);
    const uint32_t distance = c.U16(2);
    switch (kind) {
      case 1:
        if (Printing()) return Fail("a page start move inside a page");
        ClosePage();
        pending_.clear();
        page_ = std::make_unique<PageState>();
        page_->move_value = value;
        page_->move_distance = distance;
        return true;
      case 2:
        if (!Printing()) {
          // The eject of a cancelled page, which may end with its feed.
          ClosePage();
          pending_.clear();
          end_feed_may_follow_ = true;
          return true;
        }
        if (!pending_.empty())
          return Fail(std::to_string(pending_.size()) + " bytes of sweep data that no print sweep took");
        if (page_->swept && !page_->preview_void && !page_->preview.None())
          return Fail("the page ends, but its last print sweep previews another: " + MotionText(page_->preview));
        if (value != page_->move_value || distance != page_->move_distance)
          return Fail("page end move " + std::to_string(value) + "/" + std::to_string(distance) +
                      " differs from the page start move " + std::to_string(page_->move_value) + "/" +
                      std::to_string(page_->move_distance));
        page_->page.ended = true;
        end_feed_due_ = true;
        return true;
      case 5:
        if (!end_feed_due_ && !end_feed_may_follow_)
          return Fail("an end feed (paper move kind 5) without a page end move before it");
        end_feed_may_follow_ = false;
        if (page_ && value != page_->move_value)
          return Fail("end feed value " + std::to_string(value) + " differs from the page's " +
                      std::to_string(page_->move_value));
        end_feed_due_ = false;
        ClosePage();
        return true;
      default:
        return Fail("paper move kind " + std::to_string(kind));
    }
  }

  bool Sweep(const ScpCommand& c) {
    if (!page_) return Fail("print sweep outside a page");
    if (page_->page.aborted) return Fail("print sweep after the page was aborted");
    if (pending_.size() != c.following_length)
      return Fail("print sweep of " + std::to_string(c.following_length) + " data bytes after " +
                  std::to_string(pending_.size()));
    SweepCommand sweep;
    if (std::string e = ReadSweepCommand(c, settings_.head, &sweep); !e.empty()) return Fail(e);
    if (sweep.move_value != page_->move_value || sweep.motion.move_distance != page_->move_distance)
      return Fail("print sweep moves " + std::to_string(sweep.move_value) + "/" +
                  std::to_string(sweep.motion.move_distance) + ", its page " + std::to_string(page_->move_value) +
                  "/" + std::to_string(page_->move_distance));
    if (page_->swept && !page_->preview_void) {
      if (page_->preview.None()) return Fail("print sweep after one whose preview said no sweep would follow");
      if (!(page_->preview == sweep.motion))
        return Fail("print sweep " + MotionText(sweep.motion) + " is not the one previewed: " +
                    MotionText(page_->preview));
    }
    TakenSweep taken;
    std::vector<FiredDrop>* fired = settings_.on_sweep ? &taken.drops : nullptr;
    if (std::string e = RunSweep(sweep, pending_, settings_, *page_, fired); !e.empty()) return Fail(e);
    if (fired != nullptr) {
      taken.command = sweep;
      settings_.on_sweep(taken);
    }
    ++page_->page.sweeps;
    page_->swept = true;
    page_->preview = sweep.next;
    page_->preview_void = false;
    pending_.clear();
    return true;
  }

  bool Marker(const ScpCommand& c) {
    const uint32_t value = c.U32(0);
    if (c.U8(4) == 1) {
      // A sweep cancelled because it would overflow the printer's buffer:
      // the marker counts the bytes of it that came.
      if (Printing() && value != pending_.size())
        return Fail("sweep cancel marker counts " + std::to_string(value) + " bytes, " +
                    std::to_string(pending_.size()) + " came");
      if (page_) page_->preview_void = true;
      pending_.clear();
      return true;
    }
    if (!EndsWithMark(pending_, value)) return Fail("marker " + std::to_string(value) + " without its data bytes");
    if (value == kJobStartMark) {
      if (pending_.size() != 4) return Fail(std::to_string(pending_.size() - 4) + " data bytes before the job start");
    } else if (value != kCancelMark && value != kPurgeMark) {
      return Fail("marker value " + std::to_string(value));
    }
    pending_.clear();
    return true;
  }

  const PrintSettings& settings_;
  PrintRun& run_;
  std::unique_ptr<PageState> page_;
  std::vector<uint8_t> pending_;  // data since the last command that took or dropped it
  bool end_feed_due_ = false;
  bool end_feed_may_follow_ = false;
  size_t frame_ = 0;
  size_t offset_ = 0;
};

}  // namespace

struct PagePrinter::State {
  explicit State(const PrintSettings& s) : settings(s), printer(settings, run) {}
  PrintSettings settings;
  PrintRun run;
  StreamPrinter printer;
  size_t frame = 0;
  bool broken = false;
  bool ended = false;
};

PagePrinter::PagePrinter(const PrintSettings& settings) : state_(std::make_unique<State>(settings)) {}
PagePrinter::~PagePrinter() = default;

bool PagePrinter::Take(const StreamItem& item) {
  State& s = *state_;
  if (s.broken || s.ended) return false;
  ++s.frame;
  if (item.type == FrameType::Data) {
    s.run.text.push_back("data " + std::to_string(item.data.size()) + " bytes");
    s.printer.Data(item.data);
    return true;
  }
  s.run.text.push_back(DescribeCommand(item.command));
  s.broken = !s.printer.Command(item, s.frame);
  return !s.broken;
}

void PagePrinter::Fail(const std::string& message, size_t offset) {
  State& s = *state_;
  if (s.run.error.empty()) {
    s.run.error = message + " (frame " + std::to_string(s.frame + 1) + ")";
    s.run.error_offset = offset;
  }
  s.broken = true;
}

void PagePrinter::End() {
  if (state_->ended) return;
  state_->ended = true;
  state_->printer.End();
}

const PrintRun& PagePrinter::run() const { return state_->run; }

PrintedPage PagePrinter::LendPage(size_t index) {
  auto& pages = state_->run.pages;
  return index < pages.size() ? std::exchange(pages[index], PrintedPage{}) : PrintedPage{};
}

void PagePrinter::ReturnPage(size_t index, PrintedPage page) {
  auto& pages = state_->run.pages;
  if (index < pages.size()) pages[index] = std::move(page);
}

PrintRun PagePrinter::TakeRun() {
  state_->ended = true;
  return std::move(state_->run);
}

PrintRun PrintStream(const uint8_t* data, size_t size, const PrintSettings& settings) {
  PagePrinter printer(settings);
  // Each frame is printed as it is read: the stream is never held twice.
  const StreamResult stream =
      ReadCommandStream(data, size, [&printer](const StreamItem& item) { return printer.Take(item); });
  if (!stream.ok()) printer.Fail(stream.message, stream.fault_offset);
  printer.End();
  return printer.TakeRun();
}

}  // namespace printer
