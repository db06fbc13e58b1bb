// halftone2png: halftones a picture with a print mode of the halftoning
// library and writes what each ink would print, and all of them together,
// as PNG pictures a person can look at.
//
//   halftone2png [--mode NAME] [--algorithm N] [--quality N] [--slider N]
//                [--media N] [--product N] [--dpi N] INPUT.png OUTPUT-PREFIX
//
// Writes OUTPUT-PREFIX-<ink>.png for every ink (its dots in its colour on
// white paper, lighter for the lower levels of a multi-level ink) and
// OUTPUT-PREFIX-print.png, the inks laid over each other. The picture is
// taken at 300 dpi. Exit status 0 when every picture was written, 1 when
// the input cannot be read, 2 when the library refused the picture or the
// print mode, 3 when an output cannot be written, 64 for a wrong command
// line.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "comsvc/cs_module.h"
#include "engine/common/cv_routines.h"
#include "halftone/tools/page_halftoner.h"

namespace {

struct PrintMode {
  const char* name;
  const char* what;
  int dyes;
  uint16_t levels;
  uint16_t dpi;
  int32_t algorithm;
  int32_t quality;
};

// The inks and algorithms of the printer's print modes.
constexpr PrintMode kModes[] = {
    {"draft", "four inks at 300 dpi, ordered dither", 4, 2, 300, kHTBayer, kHTDraft},
    {"normal", "four inks at 300 dpi, error diffusion", 4, 2, 300, kHTErrorDiffusion, kHTNormal},
    {"best", "four inks at 600 dpi, dot spacing", 4, 2, 600, kHTSpringsFED, kHTBest},
    {"photo", "four inks at 600 dpi with four levels, plane pair", 4, 4, 600, kHTPlaneDependentFED, kHTBest},
    {"grey", "black ink at 600 dpi, error diffusion", 1, 2, 600, kHTErrorDiffusion, kHTNormal},
};

struct InkLook {
  const char* name;
  uint8_t rgb[3];
};

// By dye kind: how each ink looks on paper.
constexpr InkLook kInks[] = {
    {"black", {20, 20, 25}},         {"light-black", {120, 120, 125}},  {"cyan", {0, 160, 225}},
    {"light-cyan", {140, 205, 240}}, {"magenta", {225, 0, 135}},        {"light-magenta", {240, 150, 200}},
    {"yellow", {255, 225, 0}},       {"light-yellow", {255, 240, 140}},
};

bool ReadPng(const char* path, ht_page::Image* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGB;
  if (image.width == 0 || image.height == 0 || image.width > 32767 || image.height > 65535) {
    png_image_free(&image);
    return false;
  }
  *out = ht_page::Image(int(image.width), int(image.height));
  png_color white{255, 255, 255};
  // Transparent parts are laid on white paper.
  if (!png_image_finish_read(&image, &white, out->rgb.data(), 0, nullptr)) return false;
  return true;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The library's tables: those of the runtime root, else those of the build
// this program belongs to.
bool LoadTables() {
  if (!std::getenv("BREVANT_ROOT")) {
    std::error_code ec;
    const auto build = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    if (!ec) ::setenv("BREVANT_ROOT", build.c_str(), 1);
  }
  CSModule module = nullptr;
  if (CSLoadLibrary(u"DOTSCRN", &module) != kCSOk) return false;
  CVRecordModule(module);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: halftone2png [--mode NAME] [--algorithm N] [--quality N] [--slider N] [--media N]\n"
               "                    [--product N] [--dpi N] INPUT.png OUTPUT-PREFIX\n"
               "print modes:\n");
  for (const PrintMode& m : kModes) std::fprintf(stderr, "  %-7s %s\n", m.name, m.what);
  return 64;
}

bool Number(const char* text, int32_t* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < -1000000 || v > 1000000) return false;
  *value = int32_t(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const PrintMode* mode = &kModes[1];
  int32_t algorithm = -1, quality = -1, slider = kHTMiddle, media = kHTMediaPlain, product = kHTBrannock, dpi = 0;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.size() > 2 && a.substr(0, 2) == "--") {
      if (i + 1 >= argc) return Usage();
      const char* v = argv[++i];
      if (a == "--mode") {
        mode = nullptr;
        for (const PrintMode& m : kModes)
          if (std::strcmp(m.name, v) == 0) mode = &m;
        if (!mode) return Usage();
        continue;
      }
      int32_t* target = a == "--algorithm" ? &algorithm
                        : a == "--quality" ? &quality
                        : a == "--slider"  ? &slider
                        : a == "--media"   ? &media
                        : a == "--product" ? &product
                        : a == "--dpi"     ? &dpi
                                           : nullptr;
      if (!target || !Number(v, target)) return Usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return Usage();

  ht_page::Image picture;
  if (!ReadPng(files[0], &picture)) {
    std::fprintf(stderr, "halftone2png: %s is not a readable PNG picture\n", files[0]);
    return 1;
  }
  if (!LoadTables()) {
    std::fprintf(stderr, "halftone2png: the halftoning library's tables cannot be found\n");
    return 2;
  }

  const uint16_t res = uint16_t(dpi > 0 ? dpi : mode->dpi);
  THTDye dyes[6] = {};
  const int32_t kinds[6] = {kHTDyeKHigh, kHTDyeCHigh, kHTDyeMHigh, kHTDyeYHigh, kHTDyeCLow, kHTDyeMLow};
  for (int i = 0; i < mode->dyes; ++i) dyes[i] = THTDye{kinds[i], i < 4 ? mode->levels : uint16_t(2), res, res, {}};
  THTConfiguration config{};
  config.dyes = dyes;
  config.dyeCount = uint16_t(mode->dyes);
  config.inputResX = config.inputResY = 300;
  config.algorithm = algorithm >= 0 ? algorithm : mode->algorithm;
  config.mediaType = media;
  config.productType = mode->dyes == 6 ? kHTZephra : product;
  config.printQuality = quality >= 0 ? quality : mode->quality;
  config.intensitySlider = slider;
  const ht_page::Result r = ht_page::Halftone(picture, config);
  if (r.status != kHTOk) {
    std::fprintf(stderr, "halftone2png: the halftoning library refused the picture in this print mode (%d)\n",
                 int(r.status));
    return 2;
  }

  // Each ink on white paper, and all of them laid over each other: every
  // ink lets through its own colour's share of the light.
  const size_t pixels = size_t(r.width) * r.height;
  std::vector<double> print(pixels * 3, 1.0);
  const std::string prefix = files[1];
  for (size_t d = 0; d < r.dyes.size(); ++d) {
    const int32_t kind = r.dyes[d].kind;
    const InkLook& ink = kInks[kind >= 0 && kind < 8 ? kind : 0];
    std::vector<uint8_t> rgb(pixels * 3);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const double t = r.Tone(d, x, y);
        const size_t n = (size_t(y) * r.width + x) * 3;
        for (int q = 0; q < 3; ++q) {
          const double pass = 1.0 - t * (1.0 - ink.rgb[q] / 255.0);
          rgb[n + q] = uint8_t(255.0 * pass + 0.5);
          print[n + q] *= pass;
        }
      }
    const std::string path = prefix + "-" + ink.name + ".png";
    if (!WritePng(path, r.width, r.height, rgb)) {
      std::fprintf(stderr, "halftone2png: cannot write %s\n", path.c_str());
      return 3;
    }
  }
  std::vector<uint8_t> rgb(pixels * 3);
  for (size_t n = 0; n < rgb.size(); ++n) rgb[n] = uint8_t(255.0 * print[n] + 0.5);
  const std::string path = prefix + "-print.png";
  if (!WritePng(path, r.width, r.height, rgb)) {
    std::fprintf(stderr, "halftone2png: cannot write %s\n", path.c_str());
    return 3;
  }
  return 0;
}
