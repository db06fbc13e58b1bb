#include "platform/png/png_writer.h"

#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace pngio {

PngWriter::~PngWriter() {
  if (png_ != nullptr || out_ != nullptr) Abandon();
}

void PngWriter::OnError(png_structp png, png_const_charp message) {
  auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
  self->error_ = message != nullptr ? message : "cannot write the picture";
  png_longjmp(png, 1);
}

void PngWriter::OnWrite(png_structp png, png_bytep data, size_t size) {
  auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (!self->out_->Append(data, size)) png_error(png, self->out_->error().c_str());
}

// A picture that was not finished is not left behind half written, and
// whatever was at its name stays.
void PngWriter::Abandon() {
  if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
  png_ = nullptr;
  info_ = nullptr;
  out_.reset();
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
  if (png_ != nullptr || out_ != nullptr) Abandon();
  error_.clear();
  height_ = height;
  written_ = 0;
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) {
    error_ = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be written";
    return false;
  }
  out_ = std::make_unique<win::FileReplacer>();
  if (!out_->Begin(path)) {
    error_ = out_->error();
    out_.reset();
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
  png_set_write_fn(png_, this, OnWrite, OnFlush);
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
  const bool committed = out_->Commit();
  if (!committed) error_ = out_->error();
  out_.reset();
  return committed;
}

}  // namespace pngio
