#pragma once
// Joins the horizontal strips of one image that reach the driver band by
// band back into one bitmap, recorded once the image is complete (when a
// call that does not continue it comes).
#include <cstdint>
#include <memory>

#include "engine/common/draw_records.h"
#include "gfxdrv/bitmap_record.h"

struct DeviceContext;

// The buffer of a job's accumulator.
inline constexpr uint32_t kDibStripBytes = 0x40000;

class DIBStripAccumulator {
 public:
  // status: 0, or -3 when the buffer cannot be had (then nothing is taken).
  DIBStripAccumulator(DeviceContext* owner, uint32_t capacity, int32_t* status);
  // Records what is still held.
  ~DIBStripAccumulator();
  DIBStripAccumulator(const DIBStripAccumulator&) = delete;
  DIBStripAccumulator& operator=(const DIBStripAccumulator&) = delete;

  // Takes a whole-image strip that continues the held image (recording
  // what is held first when it does not): 1 when taken, else 0.
  int32_t Append(const DibCall& strip);
  // Records the held image and empties: non-zero when something was held.
  uintptr_t Flush();
  // The rows of the image held.
  uint16_t HeldRows() const { return rows_; }

 private:
  bool Qualifies(const DibCall& s, const DibHeader& h, uint32_t bytes) const;
  bool Continues(const DibCall& s, const DibHeader& h, bool* on_top) const;

  DeviceContext* owner_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t capacity_ = 0;
  uint32_t first_ = 0, held_ = 0;  // held bytes at buffer_ + first_
  uint32_t mode_ = 0;              // 0 one strip, 1 growing upwards, 2 downwards
  int16_t srcX_ = 0, destX_ = 0, top_ = 0;
  uint16_t width_ = 0, rows_ = 0;
  uint8_t info_[kDibHeaderBytes + 4 * 256] = {};
  uint32_t colours_ = 0;
  DRAWMODE mode_copy_{};
  bool has_mode_ = false;
  uint32_t rop_ = 0;
  PhysicalBrush* brush_ = nullptr;
};

// Records what the job's accumulator holds (nothing without one).
void FlushDibStrips(DeviceContext* dc);
