// ipp2png: shows a pipeline dump (".ipp") to a person as an RGB PNG.
//
//   ipp2png INPUT.ipp OUTPUT.png
//
// Exit status 0 when the picture was written, 1 when the image cannot be
// read, 2 when the picture cannot be written, 64 for a wrong command line.
#include <png.h>

#include <cstdio>
#include <vector>

#include "engine/common/image_file.h"
#include "engine/common/tools/ipp_rgb.h"
#include "platform/win/text.h"

namespace {

// Row by row, so a page of any height needs one row of memory. libpng
// reports its errors by longjmp: nothing between the setjmp and a libpng
// call needs destruction.
bool WritePng(FILE* fp, IppRgbRenderer& renderer) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(size_t{renderer.width()} * 3);
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_init_io(png, fp);
    png_set_IHDR(png, info, renderer.width(), renderer.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    uint32_t y = 0;
    while (y < renderer.height() && renderer.RenderRow(y, row.data())) {
      png_write_row(png, row.data());
      ++y;
    }
    if (y == renderer.height()) {
      png_write_end(png, nullptr);
      ok = true;
    }
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ipp2png INPUT.ipp OUTPUT.png\n");
    return 64;
  }
  ImageFileRef image;
  IppRgbRenderer renderer;
  // A window of one row group: a page of any size reads in little memory.
  if (!image.Open(win::FromUtf8(argv[1]), 1) || !renderer.Init(image.get())) {
    std::fprintf(stderr, "ipp2png: %s is not a readable image file\n", argv[1]);
    return 1;
  }
  if (renderer.width() > 0x7fffffffu || renderer.height() > 0x7fffffffu) {
    std::fprintf(stderr, "ipp2png: %s is too large for a PNG picture\n", argv[1]);
    return 2;
  }
  FILE* fp = std::fopen(argv[2], "wb");
  if (fp == nullptr) {
    std::fprintf(stderr, "ipp2png: cannot create %s\n", argv[2]);
    return 2;
  }
  bool ok = WritePng(fp, renderer);
  if (std::fclose(fp) != 0) ok = false;
  if (!ok) {
    std::remove(argv[2]);
    std::fprintf(stderr, "ipp2png: cannot write %s\n", argv[2]);
    return 2;
  }
  return 0;
}
