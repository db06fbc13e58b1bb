#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/device/plane_source.h"
#include "engine/device/row_window.h"
#include "engine/device/scp_packet.h"
#include "engine/device/sweep_geometry.h"
#include "engine/device/sweep_record.h"
#include "engine/prncore_api.h"

class PenLayout;

// Guard codes of a column: a zero byte before or after the column's rows,
// so that both columns of a pen carry as many bytes per data column.
enum : int32_t { kGuardNone = 0, kGuardLeading = 1, kGuardTrailing = 2 };

// Kinds of queue entries.
enum : uint16_t { kItemPageStart = 1, kItemPageEnd = 2, kItemSweep = 384 };

// An entry of the sweep scheduler's queue: a page item, or a sweep with its
// record, the columns its pens print through, its geometry and its
// print-sweep command.
class PRNCORE_API SweepItem {
 public:
  static std::unique_ptr<SweepItem> PageItem(uint16_t kind);
  // A sweep without ink: no geometry, no data, no command; the record's
  // plane windows are still consumed.
  static std::unique_ptr<SweepItem> EmptySweep(std::unique_ptr<SweepRecord> record);
  // M and A are the scheduler's paper-move value and distance.
  static std::unique_ptr<SweepItem> Sweep(std::unique_ptr<SweepRecord> record, const SweepSummary& summary,
                                          const PenLayout* layout, uint16_t x_resolution, uint32_t move_value,
                                          uint16_t move_distance);
  ~SweepItem();
  SweepItem(const SweepItem&) = delete;
  SweepItem& operator=(const SweepItem&) = delete;

  // Frees the record, the summary, the geometry and the bound sources.
  void Release();

  // The geometry for the summary's direction; false when none could be made.
  bool BuildGeometry();
  void FreeGeometry() { geometry_.reset(); }
  // Splits each pen's rows over its two columns, binding a copy of the pen's
  // source to each column's rows.
  void BindSources();
  void ReleaseSources();
  // The print-sweep command and its ink records, from the summary and the
  // geometry (built first when missing); false without a geometry.
  bool FillCommand();
  // Turns this (the next) sweep's direction rule into a direction, against
  // the sweep before it, whose command is filled; answers it.
  int32_t ChooseDirection(const SweepItem& current);

  uint16_t kind() const { return kind_; }
  bool done() const { return done_; }
  void set_done(bool done) { done_ = done; }
  // Some of the sweep's data has been produced.
  bool started() const { return started_; }
  void set_started(bool started) { started_ = started; }
  bool empty() const { return empty_; }
  SweepRecord* record() const { return record_.get(); }
  SweepSummary* summary() const { return summary_.get(); }
  SweepGeometry* geometry() const { return geometry_.get(); }
  PlaneSourceBase* source(int column) const { return sources_[column].get(); }
  const RowWindow& column_window(int column) const { return windows_[column]; }
  int32_t guard(int column) const { return guards_[column]; }
  int32_t largest_row_count() const { return largest_rows_; }
  SCPSweepCommand& command() { return command_; }
  const SCPSweepCommand& command() const { return command_; }
  std::span<const SCPInkRecord> inks() const { return {inks_.data(), ink_count_}; }
  // The sweep's start and end positions before they are cut to 16 bits.
  int32_t start_position() const { return start_; }
  int32_t end_position() const { return end_; }
  uint32_t move_value() const { return move_value_; }
  uint16_t move_distance() const { return move_distance_; }

 private:
  explicit SweepItem(uint16_t kind) : kind_(kind) {}

  uint16_t kind_;
  bool done_ = false;
  bool started_ = false;
  bool empty_ = true;
  std::unique_ptr<SweepGeometry> geometry_;
  std::array<std::unique_ptr<PlaneSourceBase>, 8> sources_;
  std::array<RowWindow, 8> windows_{};
  std::array<int32_t, 8> guards_{};
  int32_t largest_rows_ = 0;
  std::unique_ptr<SweepRecord> record_;
  SCPSweepCommand command_{};
  std::array<SCPInkRecord, 8> inks_{};
  uint8_t ink_count_ = 0;
  int32_t start_ = -1;
  int32_t end_ = -1;
  const PenLayout* layout_ = nullptr;
  std::unique_ptr<SweepSummary> summary_;
  uint16_t x_resolution_ = 600;
  uint32_t move_value_ = 0;
  uint16_t move_distance_ = 0;
};
