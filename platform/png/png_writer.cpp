#include "platform/png/png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <system_error>

namespace pngio {

PngWriter::~PngWriter() {
  if (png_ != nullptr || file_ != nullptr) Abandon();
}

void PngWriter::OnError(png_structp png, png_const_charp message) {
  auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
  self->error_ = message != nullptr ? message : "cannot write the picture";
  png_longjmp(png, 1);
}

// A picture that was not finished is not left behind half written.
void PngWriter::Abandon() {
  if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
  png_ = nullptr;
  info_ = nullptr;
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

bool PngWriter::Open(const std::filesystem::path& path, uint32_t width, uint32_t height, Colour colour,
                     Speed speed) {
  return Start(path, width, height, colour == Colour::kRgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, 8, nullptr,
               speed);
}

bool PngWriter::OpenIndexed(const std::filesystem::path& path, uint32_t width, uint32_t height,
                            const std::vector<uint8_t>& palette, Speed speed) {
  const size_t colours = palette.size() / 3;
  if (colours == 0 || colours > 256 || palette.size() % 3 != 0) {
    error_ = "a palette of " + std::to_string(colours) + " colours cannot be written";
    return false;
  }
  return Start(path, width, height, PNG_COLOR_TYPE_PALETTE, colours <= 16 ? 4 : 8, &palette, speed);
}

bool PngWriter::Start(const std::filesystem::path& path, uint32_t width, uint32_t height, int colour_type, int depth,
                      const std::vector<uint8_t>* palette, Speed speed) {
  if (png_ != nullptr || file_ != nullptr) Abandon();
  error_.clear();
  path_ = path;
  height_ = height;
  written_ = 0;
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) {
    error_ = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be written";
    return false;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error_ = std::strerror(errno);
    return false;
  }
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
  if (png_ != nullptr) info_ = png_create_info_struct(png_);
  if (png_ == nullptr || info_ == nullptr) {
    error_ = "out of memory";
    Abandon();
    return false;
  }
  if (setjmp(png_jmpbuf(png_))) {
    Abandon();
    return false;
  }
  png_init_io(png_, file_);
  png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
  if (speed == Speed::kFast) {
    // Printed pages are dots of a few colours: prediction gains little,
    // and light compression of runs costs little time.
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, colour_type == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_FILTER_SUB);
    png_set_compression_level(png_, 1);
    png_set_compression_strategy(png_, Z_RLE);
  }
  png_set_IHDR(png_, info_, width, height, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) {
    std::vector<png_color> colours(palette->size() / 3);
    for (size_t i = 0; i < colours.size(); ++i)
      colours[i] = png_color{(*palette)[3 * i], (*palette)[3 * i + 1], (*palette)[3 * i + 2]};
    png_set_PLTE(png_, info_, colours.data(), int(colours.size()));
  }
  png_write_info(png_, info_);
  return true;
}

bool PngWriter::WriteRow(const uint8_t* row) {
  if (png_ == nullptr) return false;
  if (written_ >= height_) {
    error_ = "more rows than the picture holds";
    Abandon();
    return false;
  }
  if (setjmp(png_jmpbuf(png_))) {
    Abandon();
    return false;
  }
  png_write_row(png_, row);
  ++written_;
  return true;
}

bool PngWriter::Finish() {
  if (png_ == nullptr) return false;
  if (written_ != height_) {
    error_ = "the picture lacks rows";
    Abandon();
    return false;
  }
  if (setjmp(png_jmpbuf(png_))) {
    Abandon();
    return false;
  }
  png_write_end(png_, nullptr);
  png_destroy_write_struct(&png_, &info_);
  png_ = nullptr;
  info_ = nullptr;
  const bool flushed = std::fflush(file_) == 0;
  if (!flushed) error_ = std::strerror(errno);
  const bool closed = std::fclose(file_) == 0;
  if (flushed && !closed) error_ = std::strerror(errno);
  file_ = nullptr;
  if (!flushed || !closed) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    return false;
  }
  return true;
}

}  // namespace pngio
