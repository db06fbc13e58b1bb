#pragma once
// The resolution-synthesis services the recorder and the renderer use
// (UPSCUTIL): replication detection and reduction, the pixel border, and
// the render-time doubling. They are reached through this table, so tests
// can put a recording fake in its place; without UPSCUTIL the table's
// entries are null and images stay unmarked.
#include <cstdint>

struct REFINAHANDLE;
struct REFINAREHANDLE;

struct SynthesisOps {
  int32_t (*CheckPixelCounts)(REFINAHANDLE* handle, uint16_t* horizontal_count, uint16_t* run_pattern,
                              const uint8_t* top_row, int32_t bytes_per_row, int32_t width, int32_t height);
  int32_t (*SetReplicationArrays)(REFINAHANDLE* handle, uint16_t* new_width, uint16_t* new_height,
                                  uint16_t* vertical_count, uint16_t* column_array, uint16_t* row_array,
                                  const uint8_t* top_row, int32_t bytes_per_row, int32_t dest_y, int32_t dest_height,
                                  int32_t width, int32_t height);
  int32_t (*DownSampleDIB)(REFINAHANDLE* handle, const uint16_t* column_array, const uint16_t* row_array,
                           const uint8_t* top_row, uint8_t* out_bits, int32_t source_bytes_per_row,
                           int32_t out_bytes_per_row);
  void (*AddPixelBorder)(REFINAHANDLE* unused, int32_t height, int32_t width, const uint8_t* source_bits,
                         uint8_t* out_bits, int32_t source_bytes_per_row, int32_t out_bytes_per_row);
  int32_t (*RefinaInitRE)(REFINAREHANDLE** handle);
  int32_t (*DoRefinaRE)(REFINAREHANDLE* handle, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        const uint8_t* source_pixels, int32_t* out_rect, uint8_t** out_buffer);
  int32_t (*RefinaDeInitRE)(REFINAREHANDLE* handle);
};

// UPSCUTIL's entries, or a table of nulls when the library is not built.
const SynthesisOps& DefaultSynthesis();
// True when the table can mark images (the record-time entries are there).
bool SynthesisAvailable(const SynthesisOps& ops);
