#pragma once
// A PNG picture read one row at a time, so that a picture of any size needs
// a row of memory, never the size its header claims. Every colour type and
// depth comes out as 8-bit RGB (transparent parts laid on white paper, as
// printed) or RGBA.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace pngio {

struct ReadLimits {
  uint32_t max_width = 65535;
  uint32_t max_height = 65535;
  // An interlaced picture is whole in memory before its first row: it may
  // take at most this many bytes.
  uint64_t max_interlaced_bytes = uint64_t{256} << 20;
};

class PngReader {
 public:
  enum class Format { kRgb, kRgba };

  PngReader() = default;
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // False with error() set when the file cannot be opened, is no PNG, or
  // claims a size beyond the limits.
  bool Open(const std::filesystem::path& path, Format format, const ReadLimits& limits = {});
  // The same for a picture held in memory, which must outlive the reader.
  bool OpenMemory(std::span<const uint8_t> bytes, Format format, const ReadLimits& limits = {});

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  size_t row_bytes() const { return size_t{width_} * (format_ == Format::kRgb ? 3 : 4); }

  // The next row into row_bytes() bytes; false with error() set when the
  // data is short or damaged, or every row has been read.
  bool ReadRow(uint8_t* row);

  // What went wrong, in words for a person.
  const std::string& error() const { return error_; }

 private:
  bool Start(const ReadLimits& limits);
  // The next row as RGBA in the reader's own memory; null at an error.
  const uint8_t* NextRgba();
  void Close();
  static void OnError(png_structp png, png_const_charp message);
  static void OnWarning(png_structp, png_const_charp) {}
  static void ReadFile(png_structp png, png_bytep out, size_t n);
  static void ReadMemory(png_structp png, png_bytep out, size_t n);

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  FILE* file_ = nullptr;
  std::span<const uint8_t> memory_;
  size_t memory_at_ = 0;
  Format format_ = Format::kRgb;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t next_ = 0;
  bool interlaced_ = false;
  std::vector<uint8_t> rgba_;   // one row, or the whole picture when interlaced
  std::vector<png_bytep> rows_;  // interlaced: each row's address
  std::string error_;
};

}  // namespace pngio
