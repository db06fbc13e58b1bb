#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "comsvc/cs_memory.h"
#include "engine/device/row_window.h"
#include "engine/device/store_layout.h"
#include "engine/prncore_api.h"

class SweepPacingEstimator;

// The rows of a ring: chunks of CV memory, each below 65000 bytes, as many
// as the depth needs.
class PRNCORE_API RowStorage {
 public:
  // Null when memory cannot be had.
  static std::shared_ptr<RowStorage> Create(uint16_t rows, uint16_t bytes_per_row);
  ~RowStorage();
  RowStorage(const RowStorage&) = delete;
  RowStorage& operator=(const RowStorage&) = delete;

  uint8_t* Row(uint32_t row) const {
    const Chunk& chunk = chunks_[row / rows_per_chunk_];
    return chunk.data + static_cast<size_t>(row % rows_per_chunk_) * bytes_per_row_;
  }
  // The row after the last one of the chunk that holds `row`.
  uint32_t ChunkEnd(uint32_t row) const;
  uint16_t rows() const { return rows_; }
  uint16_t bytes_per_row() const { return bytes_per_row_; }
  size_t chunk_count() const { return chunks_.size(); }

 private:
  struct Chunk {
    CSMemObject memory = nullptr;
    uint8_t* data = nullptr;
    uint32_t rows = 0;
  };
  RowStorage(uint16_t rows, uint16_t bytes_per_row);
  bool Allocate();

  uint16_t rows_;
  uint16_t bytes_per_row_;
  uint32_t rows_per_chunk_;
  std::vector<Chunk> chunks_;
};

// The bytes of one window of one plane, read column by column straight from
// the ring's chunks: one run per stretch of the window that stays inside a
// chunk, in page order. The reader keeps the storage alive.
class PRNCORE_API RowReader {
 public:
  struct Run {
    const uint8_t* first;  // bytes of the run's first row
    uint32_t rows;
  };

  RowReader(std::shared_ptr<const RowStorage> storage, uint32_t dots_per_byte, uint32_t distance,
            std::vector<Run> runs);

  // Byte column position / dots-per-byte of every window row, in order, to
  // consecutive output bytes (zeros for a column outside the rows). Answers
  // the bytes written: the row count, or less when the output is shorter.
  uint32_t Produce(int32_t position, std::span<uint8_t> output) const;
  uint32_t RowCount() const { return rows_; }
  size_t RunCount() const { return runs_.size(); }

 private:
  std::shared_ptr<const RowStorage> storage_;
  uint32_t dots_per_byte_;
  uint32_t bytes_per_row_;
  uint32_t distance_;  // bytes between consecutive window rows of a run
  uint32_t rows_ = 0;
  std::vector<Run> runs_;
};

// The most recent unprinted rows of one ink plane, with each row's inked
// span and a flag per sub-row. Counters are in sub-rows (g2 grid rows each);
// a stored row stands for g1 grid rows.
class PRNCORE_API PlaneRing {
 public:
  struct Shape {
    uint16_t depth;  // stored rows
    uint16_t bytes_per_row;
    uint16_t grid_rows1;  // g1: grid rows per stored row
    uint16_t grid_rows2;  // g2: grid rows per sub-row
    uint16_t dot_width1;  // w1: grid dots per data dot
    uint16_t dot_width2;  // w2
  };

  // Null when the shape is not usable or memory cannot be had.
  static std::unique_ptr<PlaneRing> Create(const Shape& shape, SweepPacingEstimator* estimator);
  ~PlaneRing();
  PlaneRing(const PlaneRing&) = delete;
  PlaneRing& operator=(const PlaneRing&) = delete;

  bool HasRoom() const { return capacity_ >= held_ + sub_rows_; }
  // Stores one row, trimmed to its inked span; the ring must have room.
  void Store(const RowSlot& slot);

  RowWindow PendingWindow(uint8_t plane) const { return ToLastStored(plane, first_unswept_); }
  RowWindow MarkedWindow(uint8_t plane) const { return ToLastStored(plane, marked_end_); }
  void MarkSwept(const RowWindow& window);
  void Consume(const RowWindow& window);
  int32_t LeftmostInk(const RowWindow& window) const;
  int32_t RightmostInk(const RowWindow& window) const;
  bool IsBlank(int32_t grid_row) const;
  uint8_t GetRowFlag(int32_t grid_row) const;
  void SetRowFlag(int32_t grid_row, uint8_t flag);
  // Null when the dot width is not w1; an empty reader for a window without
  // rows.
  std::unique_ptr<RowReader> CreateReader(uint16_t dot_width, const RowWindow& window) const;

  void SetAbort() { abort_ = true; }
  bool aborted() const { return abort_; }
  SweepPacingEstimator* estimator() const { return estimator_; }
  const Shape& shape() const { return shape_; }
  uint32_t held() const { return held_; }
  uint32_t consumed() const { return consumed_; }
  uint32_t capacity() const { return capacity_; }
  int32_t consumed_end() const { return consumed_end_; }
  size_t chunk_count() const { return storage_->chunk_count(); }

 private:
  PlaneRing(const Shape& shape, SweepPacingEstimator* estimator);
  bool Allocate();
  RowWindow ToLastStored(uint8_t plane, int32_t first) const;
  uint32_t SubRowOf(int32_t grid_row) const;
  uint32_t StoredRowOf(int32_t grid_row) const { return SubRowOf(grid_row) / sub_rows_; }
  int32_t LeftEdge(uint32_t stored_row) const;
  int32_t RightEdge(uint32_t stored_row) const;

  Shape shape_;
  SweepPacingEstimator* estimator_;
  bool abort_ = false;
  int32_t first_unswept_ = 0;
  int32_t marked_end_ = 0;
  int32_t consumed_end_ = 0;
  uint32_t sub_rows_;  // sub-rows per stored row: g1 / g2
  uint32_t base_ = 0;
  uint32_t consumed_ = 0;
  uint32_t held_ = 0;
  uint32_t capacity_;
  std::vector<uint8_t> flags_;        // per sub-row
  std::vector<int32_t> first_inked_;  // per stored row; bytes-per-row when blank
  std::vector<int32_t> last_inked_;   // per stored row; -1 when blank
  std::shared_ptr<RowStorage> storage_;
};
