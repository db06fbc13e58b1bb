#include "platform/png/png_writer.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace pngio {

// The compressor's state, a row with its filter byte and the room its
// output fills before it goes out as a data chunk.
struct PngWriter::FastDeflate {
  isal_zstream stream{};
  std::vector<uint8_t> level_buf = std::vector<uint8_t>(ISAL_DEF_LVL1_DEFAULT);
  std::vector<uint8_t> row;  // filter byte, then the row
  std::vector<uint8_t> out = std::vector<uint8_t>(size_t{256} << 10);
  size_t pixel_bytes = 0;  // 0: rows are not filtered
};

namespace {

// The PNG "Sub" filter of a row: each byte less the byte of the pixel to
// its left. The pointers are apart, so the loop runs on whole vectors; it
// takes eight bytes at a time as one word, each byte's difference kept
// from borrowing from the next.
void SubFilter(uint8_t* __restrict out, const uint8_t* __restrict row, size_t n, size_t bpp) {
  constexpr uint64_t kHigh = 0x8080808080808080u;
  size_t i = bpp;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, row + i, 8);
    std::memcpy(&b, row + i - bpp, 8);
    const uint64_t d = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
    std::memcpy(out + i, &d, 8);
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
}

}  // namespace

PngWriter::PngWriter() = default;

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
  fast_.reset();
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
  fast_.reset();
  if (speed == Speed::kFast) {
    // Printed pages are dots of a few colours: prediction gains little
    // (pictures take the left neighbour's), and the fastest deflate costs
    // least time.
    fast_ = std::make_unique<FastDeflate>();
    const size_t channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    fast_->pixel_bytes = colour_type == PNG_COLOR_TYPE_PALETTE ? 0 : channels;
    fast_->row.resize(1 + (size_t{width} * channels * size_t(depth) + 7) / 8);
    fast_->row[0] = fast_->pixel_bytes ? PNG_FILTER_VALUE_SUB : PNG_FILTER_VALUE_NONE;
    isal_zstream& z = fast_->stream;
    isal_deflate_init(&z);
    z.level = 1;
    z.level_buf = fast_->level_buf.data();
    z.level_buf_size = static_cast<uint32_t>(fast_->level_buf.size());
    z.gzip_flag = IGZIP_ZLIB;
    z.next_out = fast_->out.data();
    z.avail_out = static_cast<uint32_t>(fast_->out.size());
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

bool PngWriter::WriteRow(const uint8_t* row) { return Write(row, false); }

bool PngWriter::WriteSameRow(const uint8_t* row) { return Write(row, written_ > 0); }

bool PngWriter::Write(const uint8_t* row, bool same) {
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
  if (fast_) {
    std::vector<uint8_t>& r = fast_->row;
    const size_t n = r.size() - 1, bpp = fast_->pixel_bytes;
    // A row the same as the last keeps its filtered bytes.
    if (!same && bpp == 0) {
      std::memcpy(r.data() + 1, row, n);
    } else if (!same) {
      std::memcpy(r.data() + 1, row, std::min(bpp, n));
      SubFilter(r.data() + 1, row, n, bpp);
    }
    if (!Deflate(r.data(), false)) {
      Abandon();
      return false;
    }
  } else {
    png_write_row(png_, row);
  }
  ++written_;
  return true;
}

// Feeds a filtered row (or, when last, the end of the stream) to the
// compressor; each full output goes out as a data chunk. Runs under the
// caller's setjmp.
bool PngWriter::Deflate(const uint8_t* row, bool last) {
  FastDeflate& f = *fast_;
  isal_zstream& z = f.stream;
  z.next_in = const_cast<uint8_t*>(row);
  z.avail_in = row ? static_cast<uint32_t>(f.row.size()) : 0;
  z.end_of_stream = last ? 1 : 0;
  for (;;) {
    if (isal_deflate(&z) != COMP_OK) {
      error_ = "the picture's data cannot be compressed";
      return false;
    }
    const bool done = last ? z.internal_state.state == ZSTATE_END : z.avail_in == 0;
    if (z.avail_out == 0 || (last && done)) {
      const size_t n = f.out.size() - z.avail_out;
      if (n != 0) png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IDAT"), f.out.data(), n);
      z.next_out = f.out.data();
      z.avail_out = static_cast<uint32_t>(f.out.size());
    }
    if (done) return true;
  }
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
  if (fast_) {
    if (!Deflate(nullptr, true)) {
      Abandon();
      return false;
    }
    // libpng wrote the header chunks; the data chunks went out as they
    // filled, and the end chunk closes the file.
    png_write_chunk(png_, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    fast_.reset();
  } else {
    png_write_end(png_, nullptr);
  }
  png_destroy_write_struct(&png_, &info_);
  png_ = nullptr;
  info_ = nullptr;
  const bool committed = out_->Commit();
  if (!committed) error_ = out_->error();
  out_.reset();
  return committed;
}

}  // namespace pngio
