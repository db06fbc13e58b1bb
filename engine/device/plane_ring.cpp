/*
 * Keeps the most recent bitmap rows of one plane in a ring and hands them to the sweeps. Store
 * appends behind the held rows and Consume frees rows at the front; both count in sub-rows, the
 * finer grid on which row flags are kept. The ink edges of a row are found once, when it is
 * stored, so blank and extent queries need not read the bitmap. Readers get addresses into the row
 * storage and share its ownership, so they do not depend on the ring object itself.
 */
#include "engine/device/plane_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/common/cv_routines.h"

namespace {

// Chunks stay below this many bytes each.
constexpr uint32_t kChunkBytes = 65000;

// The remainder that is never negative, so that a row before the ring's
// start still lands inside it.
uint32_t Wrap(int64_t value, uint32_t modulus) {
  // C++ remainders take the sign of the dividend: -3 with modulus 10 gives -3, which becomes 7.
  const int64_t r = value % modulus;
  return static_cast<uint32_t>(r < 0 ? r + modulus : r);
}

}  // namespace

// Create has ruled out a zero width before this division. At 600 bytes a row a chunk takes 108
// rows; a row wider than kChunkBytes would give 0, so at least one is used.
RowStorage::RowStorage(uint16_t rows, uint16_t bytes_per_row)
    : rows_(rows), bytes_per_row_(bytes_per_row), rows_per_chunk_(std::max<uint32_t>(1, kChunkBytes / bytes_per_row)) {}

std::shared_ptr<RowStorage> RowStorage::Create(uint16_t rows, uint16_t bytes_per_row) {
  if (rows == 0 || bytes_per_row == 0) return nullptr;
  std::shared_ptr<RowStorage> storage(new (std::nothrow) RowStorage(rows, bytes_per_row));
  if (!storage || !storage->Allocate()) return nullptr;
  return storage;
}

bool RowStorage::Allocate() {
  try {
    // Room for all chunks is reserved up front, so push_back below cannot throw and lose a locked
    // memory object. With 250 rows and 108 per chunk this is 3.
    chunks_.reserve((rows_ + rows_per_chunk_ - 1) / rows_per_chunk_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t row = 0; row < rows_; row += rows_per_chunk_) {
    Chunk chunk;
    chunk.rows = std::min<uint32_t>(rows_per_chunk_, rows_ - row);
    if (CVAllocMemory(chunk.rows * bytes_per_row_, &chunk.memory, nullptr) != 0) return false;
    void* address = nullptr;
    if (CVLockMemory(chunk.memory, &address, nullptr) != 0) {
      // This chunk is not in chunks_ yet, so the destructor would miss it; the earlier ones are
      // released there.
      CVDisposeMemory(chunk.memory, nullptr);
      return false;
    }
    chunk.data = static_cast<uint8_t*>(address);
    chunks_.push_back(chunk);
  }
  return true;
}

RowStorage::~RowStorage() {
  for (Chunk& chunk : chunks_) {
    CVUnlockMemory(chunk.memory, nullptr);
    CVDisposeMemory(chunk.memory, nullptr);
  }
}

// One past the last row that shares a chunk with this row. With 108 rows per chunk and 250 in all,
// row 130 gives 216 and row 220 gives 250.
uint32_t RowStorage::ChunkEnd(uint32_t row) const {
  return std::min<uint32_t>(rows_, (row / rows_per_chunk_ + 1) * rows_per_chunk_);
}

// The storage parameter has been moved from by the time the width is read, so storage_ must be
// declared ahead of bytes_per_row_.
RowReader::RowReader(std::shared_ptr<const RowStorage> storage, uint32_t dots_per_byte, uint32_t distance,
                     std::vector<Run> runs)
    : storage_(std::move(storage)),
      dots_per_byte_(dots_per_byte),
      bytes_per_row_(storage_->bytes_per_row()),
      distance_(distance),
      runs_(std::move(runs)) {
  for (const Run& run : runs_) rows_ += run.rows;
}

uint32_t RowReader::Produce(int32_t position, std::span<uint8_t> output) const {
  const uint32_t count = std::min<uint32_t>(rows_, static_cast<uint32_t>(output.size()));
  uint8_t* out = output.data();
  // The sign is tested first because dividing by an unsigned value would turn a negative position
  // into a large one. Positions beside the row produce blank bytes, not an error.
  const int32_t column = position >= 0 ? static_cast<int32_t>(position / dots_per_byte_) : -1;
  if (column < 0 || static_cast<uint32_t>(column) >= bytes_per_row_) {
    std::memset(out, 0, count);
    return count;
  }
  uint32_t left = count;
  for (const Run& run : runs_) {
    const uint8_t* p = run.first + column;
    const uint32_t n = std::min(run.rows, left);
    for (uint32_t i = 0; i < n; ++i, p += distance_) *out++ = *p;
    left -= n;
    if (left == 0) break;
  }
  return count;
}

// A depth of 100 with grid_rows1 2 and grid_rows2 1 gives 2 sub-rows per row and a capacity of
// 200. Create refuses shapes where sub_rows_ would be 0, since other methods divide by it.
PlaneRing::PlaneRing(const Shape& shape, SweepPacingEstimator* estimator)
    : shape_(shape),
      estimator_(estimator),
      sub_rows_(shape.grid_rows1 / shape.grid_rows2),
      capacity_(static_cast<uint32_t>(shape.depth) * sub_rows_) {}

std::unique_ptr<PlaneRing> PlaneRing::Create(const Shape& shape, SweepPacingEstimator* estimator) {
  // Every divisor must be usable and a stored row must cover whole sub-rows.
  if (shape.depth == 0 || shape.bytes_per_row == 0 || shape.grid_rows1 == 0 || shape.grid_rows2 == 0 ||
      shape.grid_rows1 < shape.grid_rows2 || shape.dot_width1 == 0)
    return nullptr;
  std::unique_ptr<PlaneRing> ring(new (std::nothrow) PlaneRing(shape, estimator));
  if (!ring || !ring->Allocate()) return nullptr;
  return ring;
}

bool PlaneRing::Allocate() {
  try {
    flags_.assign(capacity_, 0);
    // First edge at the width and last edge at -1 is the mark of a blank row, so rows not stored
    // yet read as blank.
    first_inked_.assign(shape_.depth, shape_.bytes_per_row);
    last_inked_.assign(shape_.depth, -1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  storage_ = RowStorage::Create(shape_.depth, shape_.bytes_per_row);
  return storage_ != nullptr;
}

PlaneRing::~PlaneRing() = default;

uint32_t PlaneRing::SubRowOf(int32_t grid_row) const {
  return Wrap(static_cast<int64_t>(grid_row / shape_.grid_rows2) + base_, capacity_);
}

// The caller must leave room: with capacity_ sub-rows already held, the new row lands on the
// oldest one.
void PlaneRing::Store(const RowSlot& slot) {
  const uint32_t sub_row = Wrap(static_cast<int64_t>(base_) + consumed_ + held_, capacity_);
  held_ += sub_rows_;
  const uint32_t stored = sub_row / sub_rows_;
  const uint32_t width = shape_.bytes_per_row;
  uint8_t* row = storage_->Row(stored);

  // Only the part of the slot that lies inside the row is kept.
  uint32_t begin = std::min<uint32_t>(slot.first, width);
  // Width 100, first 90 and count 20 keep bytes 90 to 99. Data is indexed by row column, so
  // slot.data stands for column 0 and not for slot.first. A null slot stores a blank row.
  uint32_t end = slot.data != nullptr ? std::min<uint32_t>(begin + slot.count, width) : begin;
  std::memset(row, 0, begin);
  if (end > begin) std::memcpy(row + begin, slot.data + begin, end - begin);
  std::memset(row + end, 0, width - end);

  while (begin < end && row[begin] == 0) ++begin;
  while (end > begin && row[end - 1] == 0) --end;
  // Zero bytes were trimmed from both ends, so a row that carries data but no set dot is recorded
  // as blank too.
  if (begin < end) {
    first_inked_[stored] = static_cast<int32_t>(begin);
    last_inked_[stored] = static_cast<int32_t>(end) - 1;
  } else {
    first_inked_[stored] = static_cast<int32_t>(width);
    last_inked_[stored] = -1;
  }
  // The place may have held an older row, whose flags must not pass to the new one.
  std::memset(&flags_[sub_row], 0, std::min(sub_rows_, capacity_ - sub_row));
}

// Grid rows count from before base_, which SubRowOf adds later, so it is left out here. With g2 2,
// 40 consumed and 10 held, the last row is 98.
RowWindow PlaneRing::ToLastStored(uint8_t plane, int32_t first) const {
  const int32_t g2 = shape_.grid_rows2;
  return {plane, first, g2 * (static_cast<int32_t>(consumed_ + held_) - 1), g2};
}

void PlaneRing::MarkSwept(const RowWindow& window) {
  if (!window.HasRows()) return;
  // Taking the maximum means that windows marked out of order cannot move either limit back.
  first_unswept_ = std::max(first_unswept_, window.last + shape_.grid_rows2);
  marked_end_ = std::max(marked_end_, first_unswept_);
}

// Frees the window's rows for new ones. A window cannot give back more than
// the ring holds.
void PlaneRing::Consume(const RowWindow& window) {
  if (!window.HasRows()) return;
  consumed_end_ = window.last + shape_.grid_rows2;
  const uint32_t rows = std::min<uint32_t>(static_cast<uint32_t>(window.RowCount()), held_);
  // Both counters move by the same amount, so their sum, and with it the place of the next Store,
  // stays put.
  consumed_ += rows;
  held_ -= rows;
}

int32_t PlaneRing::LeftEdge(uint32_t stored_row) const { return first_inked_[stored_row] * 8 * shape_.dot_width1; }

// The last dot position inside the inked bytes. With dot widths 2 and 1 and ink in bytes 3 to 5,
// the left edge is 48 and the right edge 6 * 16 - 1 = 95. For a blank row the right edge falls
// below the left.
int32_t PlaneRing::RightEdge(uint32_t stored_row) const {
  return (last_inked_[stored_row] + 1) * 8 * shape_.dot_width1 - shape_.dot_width2;
}

bool PlaneRing::IsBlank(int32_t grid_row) const {
  const uint32_t stored = StoredRowOf(grid_row);
  return RightEdge(stored) < LeftEdge(stored);
}

int32_t PlaneRing::LeftmostInk(const RowWindow& window) const {
  int32_t left = shape_.bytes_per_row * 8 * shape_.dot_width1;
  const int32_t rows = window.RowCount();
  for (int32_t i = 0, row = window.first; i < rows; ++i, row += window.step) {
    const uint32_t stored = StoredRowOf(row);
    if (RightEdge(stored) >= LeftEdge(stored)) left = std::min(left, LeftEdge(stored));
  }
  return left;
}

int32_t PlaneRing::RightmostInk(const RowWindow& window) const {
  // Starts left of the page, as LeftmostInk starts at the full width, so a window without ink
  // yields right < left.
  int32_t right = -8 * shape_.dot_width1;
  const int32_t rows = window.RowCount();
  for (int32_t i = 0, row = window.first; i < rows; ++i, row += window.step) {
    const uint32_t stored = StoredRowOf(row);
    if (RightEdge(stored) >= LeftEdge(stored)) right = std::max(right, RightEdge(stored));
  }
  return right;
}

uint8_t PlaneRing::GetRowFlag(int32_t grid_row) const { return flags_[SubRowOf(grid_row)]; }

void PlaneRing::SetRowFlag(int32_t grid_row, uint8_t flag) {
  flags_[SubRowOf(grid_row)] = flag;
  // Clearing a flag does not pull the marked end back.
  if (flag != 0 && grid_row >= marked_end_) marked_end_ = grid_row + shape_.grid_rows2;
}

std::unique_ptr<RowReader> PlaneRing::CreateReader(uint16_t dot_width, const RowWindow& window) const {
  if (dot_width != shape_.dot_width1) return nullptr;
  const uint32_t dots_per_byte = 8u * shape_.dot_width1;
  const uint32_t rows = static_cast<uint32_t>(window.RowCount());
  const uint32_t depth = shape_.depth;
  const uint32_t step = static_cast<uint32_t>(window.step) / shape_.grid_rows1;  // stored rows
  std::vector<RowReader::Run> runs;
  uint32_t row = SubRowOf(window.first) / sub_rows_;
  for (uint32_t left = rows; left > 0;) {
    const uint32_t chunk_end = storage_->ChunkEnd(row);
    // Counts the rows reachable before the chunk ends, rounded up: from row 100 with end 108 and
    // step 3, rows 100, 103 and 106 make 3, and the next run starts at 109. A step of 0 cannot be
    // divided by and makes a single run.
    const uint32_t take = step == 0 ? left : std::min(left, (chunk_end - row + step - 1) / step);
    runs.push_back({storage_->Row(row), take});
    left -= take;
    row = static_cast<uint32_t>((static_cast<uint64_t>(row) + static_cast<uint64_t>(take) * step) % depth);
  }
  // No dots are copied. The shared storage keeps the addresses valid, but a later Store into the
  // same rows changes what the reader produces, so it must be finished before they are reused.
  return std::make_unique<RowReader>(storage_, dots_per_byte, step * shape_.bytes_per_row, std::move(runs));
}
