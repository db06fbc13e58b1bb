// refina2png: doubles a picture by resolution synthesis, as the renderer
// does at print time, and writes it as a PNG picture a person can look at.
//
//   refina2png INPUT.png OUTPUT.png
//
// The picture gets the 2-pixel border that synthesis needs (AddPixelBorder)
// and is doubled by the module "UPSCALE.DLL" (DoRefinaRE), so the output is
// exactly twice the input in both directions. Exit status 0 when the output
// was written, 1 when the input cannot be read, 2 when synthesis refused the
// picture, 3 when the output cannot be written, 64 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/png/png_reader.h"
#include "platform/png/png_writer.h"
#include "platform/win/driver_folder.h"
#include "platform/win/file_util.h"
#include "platform/win/module.h"
#include "platform/win/shown_text.h"
#include "plugins/upscutil/upscutil.h"

namespace {

constexpr int kMaxSide = 8192;
// A PNG of the largest picture, stored without compression, is about this big.
constexpr size_t kMaxInputBytes = size_t{kMaxSide} * kMaxSide * 4 + (size_t{1} << 20);

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top first, red, green, blue
};

// The input is read whole through the bounded reader (a regular file only:
// a FIFO or device would hold the program for ever), then decoded in memory.
bool ReadPng(const char* path, Picture* out, std::string* why) {
  const std::optional<std::string> bytes = win::ReadInputFile(path, kMaxInputBytes, why);
  if (!bytes) return false;
  pngio::PngReader reader;
  pngio::ReadLimits limits;
  limits.max_width = limits.max_height = kMaxSide;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  if (!reader.OpenMemory({data, bytes->size()}, pngio::PngReader::Format::kRgb, limits)) {
    *why = reader.error();
    return false;
  }
  if (reader.width() == 0 || reader.height() == 0) {
    *why = "the picture must have 1 to " + std::to_string(kMaxSide) + " pixels each way";
    return false;
  }
  out->width = int(reader.width());
  out->height = int(reader.height());
  out->rgb.resize(size_t(out->width) * size_t(out->height) * 3);
  for (int y = 0; y < out->height; ++y) {
    if (!reader.ReadRow(&out->rgb[size_t(y) * reader.row_bytes()])) {
      *why = reader.error();
      return false;
    }
  }
  return true;
}

// Written beside the target and put in its place only when whole: a link at
// the name is replaced, never written through, and a device or folder there
// is refused and left alone.
bool WritePng(const char* path, const Picture& p, std::string* why) {
  pngio::PngWriter writer;
  bool ok = writer.Open(path, uint32_t(p.width), uint32_t(p.height), pngio::PngWriter::Colour::kRgb);
  for (int y = 0; ok && y < p.height; ++y) ok = writer.WriteRow(&p.rgb[size_t(y) * size_t(p.width) * 3]);
  ok = ok && writer.Finish();
  if (!ok) *why = writer.error();
  return ok;
}

// The synthesis module: that of the runtime root, else (no root given, or
// a fresh one whose printer-driver directory is not filled) that of the
// build this program belongs to, taken from its folder: the build is never
// made a root.
void UseBuildModules() {
  std::error_code ec;
  if (const char* root = std::getenv("BREVANT_ROOT");
      root && *root && std::filesystem::exists(std::filesystem::path(root) / "drivers" / "libupscale.so", ec))
    return;
  if (const std::filesystem::path build = win::BuildDriverFolder(); !build.empty()) win::Module::TakeModulesFrom(build);
}

int Usage(FILE* to, int status) {
  std::fprintf(to,
               "usage: refina2png INPUT.png OUTPUT.png\n"
               "doubles the picture by resolution synthesis (module UPSCALE.DLL)\n"
               "Exit status 0 when OUTPUT.png was written, 1 when INPUT.png cannot be read, 2 for a\n"
               "command line it does not take (an unknown option is named), 3 when OUTPUT.png cannot\n"
               "be written, 4 when synthesis refuses the picture or its module cannot be used.\n");
  return status;
}

// Rows of exactly 3 x width bytes, bottom-up, blue, green, red.
std::vector<uint8_t> ToDib(const Picture& p) {
  std::vector<uint8_t> dib(p.rgb.size());
  const size_t row = size_t(p.width) * 3;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* src = &p.rgb[size_t(y) * row];
    uint8_t* dst = &dib[size_t(p.height - 1 - y) * row];
    for (int x = 0; x < p.width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return dib;
}

// Turning the rows over and swapping red with blue undoes itself.
Picture FromDib(std::vector<uint8_t> dib, int width, int height) {
  return {width, height, ToDib({width, height, std::move(dib)})};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Usage(stdout, 0);
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "refina2png: unknown option \"%s\" (see --help)\n", win::ShownText(argv[i]).c_str());
      return 2;
    }
    files.push_back(argv[i]);
  }
  if (files.size() != 2) return Usage(stderr, 2);

  Picture in;
  std::string why;
  if (!ReadPng(files[0], &in, &why)) {
    std::fprintf(stderr, "refina2png: %s: %s\n", files[0], why.c_str());
    return 1;
  }
  const std::vector<uint8_t> dib = ToDib(in);
  const int bw = in.width + 4, bh = in.height + 4;
  std::vector<uint8_t> bordered(size_t(bw) * size_t(bh) * 3);
  AddPixelBorder(nullptr, in.height, in.width, dib.data(), bordered.data(), in.width * 3, bw * 3);

  UseBuildModules();
  REFINAREHANDLE* handle = nullptr;
  if (int32_t st = RefinaInitRE(&handle)) {
    std::fprintf(stderr, "refina2png: %s: the synthesis module cannot be used (status %d)\n", files[0], st);
    return 4;
  }
  std::vector<uint8_t> doubled(size_t(2 * in.width) * size_t(2 * in.height) * 3);
  uint8_t* buffer = doubled.data();
  RefinaRect rect{};
  const int32_t st = DoRefinaRE(handle, {0, 0, bw, bh}, bordered.data(), &rect, &buffer);
  RefinaDeInitRE(handle);
  if (st != 0) {
    std::fprintf(stderr, "refina2png: %s: synthesis refused the picture (status %d)\n", files[0], st);
    return 4;
  }
  if (!WritePng(files[1], FromDib(std::move(doubled), 2 * in.width, 2 * in.height), &why)) {
    std::fprintf(stderr, "refina2png: %s: cannot write the picture: %s\n", files[1], why.c_str());
    return 3;
  }
  return 0;
}
