#include "platform/printer/page_png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace printer {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Writes rows one at a time, so that a full page never needs a picture of
// its own in memory.
bool WriteRows(const std::filesystem::path& path, int32_t width, int32_t height, bool rgb,
               const std::function<void(int32_t y, uint8_t* row)>& fill) {
  // A page without a dot is still a sheet of paper.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Everything with a destructor exists before the error return point.
  std::vector<uint8_t> row(static_cast<size_t>(width) * (rgb ? 3 : 1));
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    fill(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0;
}

}  // namespace

bool WritePagePng(const PrintedPage& page, const std::filesystem::path& path) {
  int32_t width = 0;
  int32_t height = 0;
  for (const InkPlane& p : page.planes) {
    width = std::max(width, p.width);
    height = std::max(height, p.height);
  }
  return WriteRows(path, width, height, true, [&](int32_t y, uint8_t* row) {
    for (int32_t x = 0; x < std::max(width, 1); ++x) {
      uint8_t* px = row + 3 * x;
      if (page.planes[0].Dot(x, y)) {
        px[0] = px[1] = px[2] = 0;
        continue;
      }
      // Cyan takes red, magenta green, yellow blue.
      for (int i = 0; i < 3; ++i) px[i] = page.planes[static_cast<size_t>(i) + 1].Dot(x, y) ? 0 : 255;
    }
  });
}

bool WriteInkPng(const InkPlane& plane, const std::filesystem::path& path) {
  return WriteRows(path, plane.width, plane.height, false, [&](int32_t y, uint8_t* row) {
    for (int32_t x = 0; x < std::max(plane.width, 1); ++x) row[x] = plane.Dot(x, y) ? 0 : 255;
  });
}

}  // namespace printer
