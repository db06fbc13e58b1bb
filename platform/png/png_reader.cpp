#include "platform/png/png_reader.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <system_error>

namespace pngio {

namespace {

// Deflate packs at most 1032 bytes into one, so the data of a picture can
// never be more than that many times the bytes that hold it.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Every PNG file begins with these many bytes of signature.
constexpr size_t kSignatureBytes = 8;

std::string Size(uint32_t w, uint32_t h) { return std::to_string(w) + " x " + std::to_string(h) + " pixels"; }

// Kept out of line: the reader's set-up runs under setjmp, where the
// string work of a message would leave locals that a longjmp may clobber.
[[gnu::noinline]] void SetTooLargeInterlaced(std::string* error, uint32_t w, uint32_t h, uint64_t limit) {
  *error = "an interlaced picture of " + Size(w, h) + " needs more than the limit of " + std::to_string(limit >> 20) +
           " MB";
}

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// What the header (the first chunk, which must be IHDR) claims, checked
// before libpng reads on: its size against the limits and against what
// the data can hold. False with the reason; true also for bytes that are
// no PNG header, which libpng then refuses in its own words.
bool ClaimsFit(const uint8_t (&head)[33], size_t got, const ReadLimits& limits, uint64_t data_bytes,
               std::string* error) {
  if (got < sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) return true;
  const uint32_t w = Big32(head + 16), h = Big32(head + 20);
  const uint8_t depth = head[24], type = head[25];
  const unsigned channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  if (w > limits.max_width || h > limits.max_height) {
    *error = "claims " + Size(w, h) + ", more than the limit of " + Size(limits.max_width, limits.max_height);
    return false;
  }
  if (uint64_t{w} * h * depth * channels / 8 > data_bytes * kMaxDeflateRatio) {
    *error = "claims " + Size(w, h) + " but holds only " + std::to_string(data_bytes) + " bytes";
    return false;
  }
  return true;
}

}  // namespace

PngReader::~PngReader() { Close(); }

void PngReader::Close() {
  if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  png_ = nullptr;
  info_ = nullptr;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void PngReader::OnError(png_structp png, png_const_charp message) {
  auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
  self->error_ = message != nullptr ? message : "damaged picture data";
  png_longjmp(png, 1);
}

void PngReader::ReadFile(png_structp png, png_bytep out, size_t n) {
  auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
  if (std::fread(out, 1, n, self->file_) == n) return;
  // libpng's own words here would be "Read Error", whatever the cause.
  if (std::ferror(self->file_)) png_error(png, "the file cannot be read");
  png_error(png, "the picture data ends early: the file is cut short");
}

void PngReader::ReadMemory(png_structp png, png_bytep out, size_t n) {
  auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
  if (self->memory_.size() - self->memory_at_ < n) png_error(png, "the picture data ends early");
  std::memcpy(out, self->memory_.data() + self->memory_at_, n);
  self->memory_at_ += n;
}

bool PngReader::Open(const std::filesystem::path& path, Format format, const ReadLimits& limits) {
  Close();
  error_.clear();
  format_ = format;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error_ = "is a folder, not a picture";
    return false;
  }
  // A FIFO or device would hold the reader or never end.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    error_ = "is not a regular file (a device, FIFO or socket)";
    return false;
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    error_ = std::strerror(errno);
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error_ = ec.message();
    return false;
  }
  uint8_t head[33];
  const size_t got = std::fread(head, 1, sizeof head, file_);
  if (got < kSignatureBytes) {
    error_ = std::ferror(file_) ? "cannot be read: " + std::string(std::strerror(errno))
             : got == 0 ? "is empty: a PNG picture holds at least its 8-byte signature"
                        : "holds only " + std::to_string(got) + (got == 1 ? " byte" : " bytes") +
                              ", fewer than a PNG picture's 8-byte signature";
    return false;
  }
  if (!ClaimsFit(head, got, limits, size, &error_)) return false;
  std::rewind(file_);
  return Start(limits);
}

bool PngReader::OpenMemory(std::span<const uint8_t> bytes, Format format, const ReadLimits& limits) {
  Close();
  error_.clear();
  format_ = format;
  memory_ = bytes;
  memory_at_ = 0;
  uint8_t head[33] = {};
  const size_t got = std::min(bytes.size(), sizeof head);
  if (got > 0) std::memcpy(head, bytes.data(), got);
  if (!ClaimsFit(head, got, limits, bytes.size(), &error_)) return false;
  return Start(limits);
}

bool PngReader::Start(const ReadLimits& limits) {
  error_.clear();
  next_ = 0;
  width_ = height_ = 0;
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
  if (png_ != nullptr) info_ = png_create_info_struct(png_);
  if (png_ == nullptr || info_ == nullptr) {
    error_ = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png_))) {
    if (error_.empty()) error_ = "not a PNG picture";
    return false;
  }
  if (file_ != nullptr)
    png_set_read_fn(png_, this, ReadFile);
  else
    png_set_read_fn(png_, this, ReadMemory);
  // The limits were checked on the header, with a message that names them.
  png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
  png_read_info(png_, info_);

  // libpng takes only a header chunk that comes first: its size is the one
  // ClaimsFit checked.
  const uint32_t w = png_get_image_width(png_, info_);
  const uint32_t h = png_get_image_height(png_, info_);
  // Every form of pixel becomes 8-bit red, green, blue and alpha.
  png_set_expand(png_);
  png_set_scale_16(png_);
  png_set_gray_to_rgb(png_);
  png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
  double gamma = 0;
  if (png_get_gAMA(png_, info_, &gamma)) png_set_gamma(png_, PNG_DEFAULT_sRGB, gamma);
  interlaced_ = png_set_interlace_handling(png_) > 1;
  png_read_update_info(png_, info_);

  const size_t row = size_t{w} * 4;
  if (interlaced_) {
    if (uint64_t{row} * h > limits.max_interlaced_bytes) {
      SetTooLargeInterlaced(&error_, w, h, limits.max_interlaced_bytes);
      return false;
    }
    rgba_.assign(row * h, 0);
    rows_.resize(h);
    for (uint32_t y = 0; y < h; ++y) rows_[y] = rgba_.data() + row * y;
    png_read_image(png_, rows_.data());
  } else {
    rgba_.assign(row, 0);
  }
  width_ = w;
  height_ = h;
  return true;
}

const uint8_t* PngReader::NextRgba() {
  if (png_ == nullptr || next_ >= height_) {
    if (error_.empty()) error_ = "no more rows";
    return nullptr;
  }
  if (interlaced_) return rows_[next_++];
  if (setjmp(png_jmpbuf(png_))) {
    Close();
    return nullptr;
  }
  png_read_row(png_, rgba_.data(), nullptr);
  ++next_;
  return rgba_.data();
}

bool PngReader::ReadRow(uint8_t* row) {
  const uint8_t* in = NextRgba();
  if (in == nullptr) return false;
  if (format_ == Format::kRgba) {
    std::memcpy(row, in, size_t{width_} * 4);
    return true;
  }
  // Laid on white paper.
  for (uint32_t x = 0; x < width_; ++x, in += 4, row += 3) {
    const unsigned a = in[3];
    if (a == 255) {  // the usual pixel: nothing to lay
      std::memcpy(row, in, 3);
      continue;
    }
    for (int c = 0; c < 3; ++c) row[c] = static_cast<uint8_t>((in[c] * a + 255 * (255 - a) + 127) / 255);
  }
  return true;
}

}  // namespace pngio
