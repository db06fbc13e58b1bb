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
// the input cannot be read or is larger than the limits, 2 when the library
// refused the picture or the print mode, 3 when an output cannot be written,
// 64 for a wrong command line.
#include <algorithm>
#include <array>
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
#include "platform/png/png_reader.h"
#include "platform/png/png_writer.h"
#include "platform/win/command_line.h"
#include "platform/win/driver_folder.h"
#include "platform/win/module.h"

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

// The library's tables: those of the runtime root, else (no root given, or
// a fresh one whose printer-driver directory is not filled) those of the
// build this program belongs to, taken from its folder: the build is never
// made a root.
bool LoadTables() {
  std::error_code ec;
  const char* root = std::getenv("BREVANT_ROOT");
  if (!root || !*root || !std::filesystem::exists(std::filesystem::path(root) / "drivers" / "libdotscrn.so", ec))
    if (const std::filesystem::path build = win::BuildDriverFolder(); !build.empty())
      win::Module::TakeModulesFrom(build);
  CSModule module = nullptr;
  if (CSLoadLibrary(u"DOTSCRN", &module) != kCSOk) return false;
  CVRecordModule(module);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode_name = "normal", input, prefix;
  int32_t algorithm = -1, quality = -1, slider = kHTMiddle, media = kHTMediaPlain, product = kHTBrannock, dpi = 0;
  std::string modes = "print mode:";
  for (const PrintMode& m : kModes) modes += std::string("\n  ") + m.name + "  " + m.what;
  std::vector<std::string> names;
  for (const PrintMode& m : kModes) names.push_back(m.name);
  CLI::App app{"Halftones a picture (taken at 300 dpi) in a print mode and writes each ink and\n"
               "the print as PNG pictures: OUTPUT-PREFIX-<ink>.png and OUTPUT-PREFIX-print.png.",
               "halftone2png"};
  app.add_option("--mode", mode_name, modes)->check(CLI::IsMember(names));
  const auto number = CLI::Range(-1000000, 1000000);
  app.add_option("--algorithm", algorithm, "halftoning algorithm, in place of the mode's")->check(number);
  app.add_option("--quality", quality, "print quality, in place of the mode's")->check(number);
  app.add_option("--slider", slider, "intensity slider")->check(number);
  app.add_option("--media", media, "media type")->check(number);
  app.add_option("--product", product, "product type")->check(number);
  app.add_option("--dpi", dpi, "ink resolution, 300 or 600, in place of the mode's")->check(CLI::IsMember({300, 600}));
  app.add_option("INPUT.png", input, "the picture")->required();
  app.add_option("OUTPUT-PREFIX", prefix, "the start of the names of the pictures written")->required();
  app.footer("Exit status 0 when every picture was written, 1 when the input cannot be read or is larger\n"
             "than the limits, 2 for a command line it does not take (an unknown option is named), 3 when\n"
             "a picture cannot be written, 4 when the library refuses the picture or the print mode.");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  const PrintMode* mode = &kModes[1];
  for (const PrintMode& m : kModes)
    if (mode_name == m.name) mode = &m;

  pngio::ReadLimits limits;
  limits.max_width = 32767;  // the library's widest row
  pngio::PngReader png;
  if (!png.Open(input, pngio::PngReader::Format::kRgb, limits)) {
    std::fprintf(stderr, "halftone2png: cannot read %s: %s\n", input.c_str(), png.error().c_str());
    return 1;
  }
  if (!LoadTables()) {
    std::fprintf(stderr, "halftone2png: the halftoning library's tables cannot be found\n");
    return 4;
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
  // Each ink on white paper, and all of them laid over each other: every
  // ink lets through its own colour's share of the light. The pictures are
  // written row by row as the rows come back.
  struct Output {
    const InkLook* look;
    pngio::PngWriter png;
  };
  std::vector<Output> outputs(size_t(mode->dyes));
  pngio::PngWriter print_png;
  std::vector<uint8_t> rgb;
  std::vector<float> print;
  std::string failed;  // the picture that could not be written, and why
  bool opened = false;
  const uint32_t scale = res / 300;
  const uint32_t out_width = png.width() * scale, out_height = png.height() * scale;
  // The light each level of each dye lets through, per colour; fixed once
  // the library has said which algorithm it applies.
  std::vector<std::array<std::array<float, 3>, 8>> pass(outputs.size());
  // Up to four dyes: the print's colour of every mix of their levels (three
  // bits a dye), worked out as the pixels' would be.
  std::vector<std::array<uint8_t, 3>> mixes;
  std::vector<uint16_t> mix;  // the row's mixes
  const auto open_all = [&](int32_t algorithm) {
    for (size_t d = 0; d < outputs.size(); ++d) {
      const int32_t kind = dyes[d].kind;
      outputs[d].look = &kInks[kind >= 0 && kind < 8 ? kind : 0];
      const InkLook& ink = *outputs[d].look;
      // An ink's picture has a colour per level: a palette picture.
      std::vector<uint8_t> palette;
      for (int level = 0; level < 8; ++level)
        for (int q = 0; q < 3; ++q) {
          pass[d][level][q] = float(1.0 - ht_page::LevelTone(algorithm, dyes[d], level) * (1.0 - ink.rgb[q] / 255.0));
          palette.push_back(uint8_t(255.0f * pass[d][level][q] + 0.5f));
        }
      const std::string path = prefix + "-" + ink.name + ".png";
      if (!outputs[d].png.OpenIndexed(path, out_width, out_height, palette)) {
        failed = path + ": " + outputs[d].png.error();
        return false;
      }
    }
    if (outputs.size() <= 4) {
      mixes.resize(size_t{1} << (3 * outputs.size()));
      for (size_t key = 0; key < mixes.size(); ++key)
        for (int q = 0; q < 3; ++q) {
          float light = 1.0f;
          for (size_t d = 0; d < outputs.size(); ++d) light *= pass[d][(key >> (3 * d)) & 7][q];
          mixes[key][q] = uint8_t(255.0f * light + 0.5f);
        }
    }
    if (!print_png.Open(prefix + "-print.png", out_width, out_height, pngio::PngWriter::Colour::kRgb)) {
      failed = prefix + "-print.png: " + print_png.error();
      return false;
    }
    return true;
  };
  // Rows are read while pictures are written: a failure names its side.
  bool input_failed = false;
  const ht_page::RowInput read = [&](int, uint8_t* row) {
    if (png.ReadRow(row)) return true;
    failed = input + ": " + png.error();
    input_failed = true;
    return false;
  };
  // The tones follow the algorithm as the library applied it.
  const ht_page::RowOutput write = [&](int, const std::vector<std::vector<uint8_t>>& levels, int32_t algorithm) {
    if (!opened && !(opened = open_all(algorithm))) return false;
    const size_t width = levels.front().size();
    const bool mixed = !mixes.empty();
    rgb.resize(width * 3);
    if (mixed)
      mix.assign(width, 0);
    else
      print.assign(width * 3, 1.0f);
    for (size_t d = 0; d < outputs.size(); ++d) {
      const InkLook& ink = *outputs[d].look;
      const uint8_t* l = levels[d].data();
      // Eight colours: four bits a dot, the first of two in the high half.
      std::fill(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>((width + 1) / 2), 0);
      for (size_t x = 0; x < width; ++x) {
        const unsigned level = l[x] & 7;
        rgb[x / 2] |= static_cast<uint8_t>(level << (x % 2 ? 0 : 4));
        if (mixed)
          mix[x] = static_cast<uint16_t>(mix[x] | level << (3 * d));
        else
          for (int q = 0; q < 3; ++q) print[x * 3 + q] *= pass[d][level][q];
      }
      if (!outputs[d].png.WriteRow(rgb.data())) {
        failed = prefix + "-" + ink.name + ".png: " + outputs[d].png.error();
        return false;
      }
    }
    if (mixed)
      for (size_t x = 0; x < width; ++x) std::memcpy(&rgb[3 * x], mixes[mix[x]].data(), 3);
    else
      for (size_t n = 0; n < print.size(); ++n) rgb[n] = uint8_t(255.0f * print[n] + 0.5f);
    if (!print_png.WriteRow(rgb.data())) {
      failed = prefix + "-print.png: " + print_png.error();
      return false;
    }
    return true;
  };
  const ht_page::Result r =
      ht_page::HalftoneRows(int(png.width()), int(png.height()), read, write, config);
  if (!failed.empty()) {
    std::fprintf(stderr, "halftone2png: cannot %s %s\n", input_failed ? "read" : "write", failed.c_str());
    return input_failed ? 1 : 3;
  }
  if (r.status != kHTOk) {
    std::fprintf(stderr, "halftone2png: the halftoning library refused the picture in this print mode (%d)\n",
                 int(r.status));
    return 4;
  }
  for (Output& o : outputs)
    if (!o.png.Finish()) {
      std::fprintf(stderr, "halftone2png: cannot write %s-%s.png: %s\n", prefix.c_str(), o.look->name,
                   o.png.error().c_str());
      return 3;
    }
  if (!print_png.Finish()) {
    std::fprintf(stderr, "halftone2png: cannot write %s-print.png: %s\n", prefix.c_str(), print_png.error().c_str());
    return 3;
  }
  return 0;
}
