#pragma once
// A PNG picture written one row at a time: a page of any size needs one row
// of memory. The file is lossless; fast settings trade a little size for
// much less time: their rows are deflated by ISA-L's fast compressor, whose
// stream libpng frames in the picture's data chunks.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/file_io.h"

namespace pngio {

class PngWriter {
 public:
  enum class Colour { kGrey, kRgb };
  enum class Speed { kSmall, kFast };

  PngWriter();
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // False with error() set when the file cannot be made.
  bool Open(const std::filesystem::path& path, uint32_t width, uint32_t height, Colour colour,
            Speed speed = Speed::kFast);
  // A picture of at most 256 colours, `palette` holding red, green and blue
  // of each: rows of one index a pixel, 4 bits (two pixels a byte, the
  // first in the high half) for up to 16 colours, else 8.
  bool OpenIndexed(const std::filesystem::path& path, uint32_t width, uint32_t height,
                   const std::vector<uint8_t>& palette, Speed speed = Speed::kFast);
  // One row of width bytes (grey) or width * 3 (RGB), top row first; an
  // indexed picture's row as OpenIndexed says.
  bool WriteRow(const uint8_t* row);
  // The same row as the one written last, as its caller knows: the fast
  // road keeps the row it filtered, so a run of equal rows (bare paper)
  // costs only their compression.
  bool WriteSameRow(const uint8_t* row);
  // Ends the picture. False with error() set when any step failed or rows
  // are missing; then no file of that name is left behind.
  bool Finish();

  const std::string& error() const { return error_; }

 private:
  bool Start(const std::filesystem::path& path, uint32_t width, uint32_t height, int colour_type, int depth,
             const std::vector<uint8_t>* palette, Speed speed);
  void Abandon();
  // The fast road: rows filtered and deflated here, the data chunks written
  // as the compressed stream fills them.
  struct FastDeflate;
  bool Deflate(const uint8_t* row, bool last);
  bool Write(const uint8_t* row, bool same);
  static void OnError(png_structp png, png_const_charp message);
  static void OnWarning(png_structp, png_const_charp) {}
  static void OnWrite(png_structp png, png_bytep data, size_t size);
  static void OnFlush(png_structp) {}

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  // The picture goes to a temporary beside the target, which it replaces
  // only when whole.
  std::unique_ptr<win::FileReplacer> out_;
  uint32_t height_ = 0;
  uint32_t written_ = 0;
  std::string error_;
  std::unique_ptr<FastDeflate> fast_;
};

}  // namespace pngio
