/*
 * Reads and writes whole RGB pictures through libpng's simplified API, where a png_image set up by
 * the caller carries size, format and any message between the calls.
 */
#include "demo/png_io.h"

#include <png.h>

#include <cstring>

namespace demo {

bool ReadPng(const std::string& path, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height,
             std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = image.message;
    return false;
  }
  // Set before PNG_IMAGE_SIZE, which counts bytes per pixel from it; libpng converts other PNG
  // kinds to this layout.
  image.format = PNG_FORMAT_RGB;
  // A picture too large to print sensibly is refused before its memory is
  // taken.
  if (image.width == 0 || image.height == 0 || image.width > 20000 || image.height > 20000) {
    png_image_free(&image);
    *error = "picture size out of range";
    return false;
  }
  // At the limit this is 20000 * 20000 * 3 = 1,200,000,000 bytes, which still fits 32 bits.
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  // White behind transparent pixels, as on paper.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, rgb->data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return false;
  }
  *width = image.width;
  *height = image.height;
  return true;
}

// rgb must hold width * height * 3 bytes, since the row stride of 0 means tightly packed rows.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace demo
