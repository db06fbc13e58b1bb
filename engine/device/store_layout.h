#pragma once
#include <cstdint>

// What a sweep mode hands the raster store when a raster format is
// selected: one record per plane ring and the page's printable width.

// Plane numbers: 0 black, 1-3 the colour planes, 4-6 the second bit of
// colour planes 1-3; 7 ends every row of a plane list.
constexpr uint8_t kPlaneCount = 7;
constexpr uint8_t kPlaneListEnd = 7;

struct PlaneRecord {
  uint8_t plane;
  uint16_t depth;  // ring depth in stored rows
  uint16_t x_resolution1;
  uint16_t x_resolution2;
  uint16_t y_resolution1;
  uint16_t y_resolution2;
  uint8_t one;  // always 1
};

struct StoreLayout {
  uint8_t record_count;
  const PlaneRecord* records;
  int32_t printable_width;  // paper width less both margins, in record units
  int32_t units_per_inch;   // of the page-format record (2400)
  uint16_t x_resolution;    // of the table (600)
  uint16_t grid;            // 600
};

// One plane of an incoming row as the raster sweeper hands it over: the
// plane's bytes and the span of them that may carry ink.
struct RowSlot {
  const uint8_t* data = nullptr;  // the row's first byte
  uint16_t length = 0;            // of the plane row; not read by the store
  uint16_t first = 0;             // first non-zero byte
  uint16_t count = 0;             // bytes from there; 0 for a blank row
};
