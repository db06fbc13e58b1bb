// ipp2png: shows a pipeline dump (".ipp") to a person as an RGB PNG.
//
//   ipp2png INPUT.ipp OUTPUT.png
//
// Exit status 0 when the picture was written, 1 when the image cannot be
// read or is larger than the limits, 2 when the picture cannot be written,
// 64 for a wrong command line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/common/halftoned_image.h"
#include "engine/common/image_file.h"
#include "engine/common/image_format.h"
#include "engine/common/tools/ipp_rgb.h"
#include "platform/png/png_writer.h"
#include "platform/win/command_line.h"
#include "platform/win/file_util.h"
#include "platform/win/text.h"

namespace {

constexpr uint64_t kMaxSide = IppRgbRenderer::kMaxSide;
constexpr size_t kMaxPlanes = IppRgbRenderer::kMaxPlanes;

// The size the file's header and plane descriptors claim, read before the
// image is opened (opening takes a row group's memory); false when they
// cannot be read, which the reader then reports.
bool ClaimedSize(const std::string& path, uint64_t* width, uint64_t* height, size_t* planes) {
  std::ifstream in(path, std::ios::binary);
  uint8_t raw[kIppHeaderSize];
  IPPFILEHEADER h;
  if (!in.read(reinterpret_cast<char*>(raw), sizeof raw) || !DecodeIppHeader(raw, &h)) return false;
  *width = h.width;
  *planes = h.planeCount;
  *height = 0;
  if (h.planeCount == 0 || h.planeCount > kMaxPlanes || h.headerSize < kIppHeaderSize) return true;
  std::vector<IPPPLANEINFO> info(h.planeCount);
  in.seekg(h.headerSize);
  for (IPPPLANEINFO& p : info) {
    uint8_t d[kIppPlaneInfoSize];
    if (!in.read(reinterpret_cast<char*>(d), sizeof d)) return false;
    p = DecodeIppPlaneInfo(d, h.BigEndian());
  }
  IppLayout layout;
  if (ComputeIppLayout(h, info, &layout)) *height = uint64_t{layout.groupCount} * layout.groupRows;
  return true;
}

// Row by row, so a page of any height needs one row of memory.
bool WritePng(const std::string& path, IppRgbRenderer& renderer, std::string* why) {
  pngio::PngWriter png;
  if (!png.Open(path, renderer.width(), renderer.height(), pngio::PngWriter::Colour::kRgb)) {
    *why = png.error();
    return false;
  }
  std::vector<uint8_t> row(size_t{renderer.width()} * 3);
  for (uint32_t y = 0; y < renderer.height(); ++y) {
    if (!renderer.RenderRow(y, row.data())) {
      *why = "row " + std::to_string(y) + " of the image cannot be read";
      return false;  // the writer leaves no half-written file
    }
    if (!png.WriteRow(row.data())) break;
  }
  if (png.Finish()) return true;
  *why = png.error();
  return false;
}

// The rows of a raster dump for the renderer, which asks for them top to
// bottom: each group is read when its first row is asked for.
IppRgbRenderer::BitRowSource RasterRows(HalftonedImage& raster) {
  return [&raster](uint32_t y, uint32_t plane, uint32_t bit_row) -> const uint8_t* {
    const IppLayout& l = raster.image()->layout();
    const uint32_t group = y / l.groupRows;
    while (raster.groups() <= group)
      if (!raster.ReadNextGroup()) return nullptr;
    if (raster.groups() != group + 1 || plane >= l.planes.size()) return nullptr;  // an earlier group is gone
    const uint32_t rows = l.planes[plane].rowsPerGroup;
    return raster.RasterRow(plane, uint32_t(uint64_t{rows} * (y % l.groupRows) / l.groupRows), bit_row);
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  CLI::App app{"Shows a pipeline dump (.ipp) as an RGB PNG picture.", "ipp2png"};
  app.add_option("INPUT.ipp", input, "the image dump")->required();
  app.add_option("OUTPUT.png", output, "the picture to write")->required();
  app.footer("Exit status 0 when the picture was written, 1 when the dump cannot be read or is larger than\n"
             "the limits, 2 for a command line it does not take (an unknown option is named), 3 when the\n"
             "picture cannot be written.");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;

  // Only a regular file: a FIFO or device would hold the reader.
  if (const std::string problem = win::InputFileProblem(input); !problem.empty()) {
    std::fprintf(stderr, "ipp2png: %s: %s\n", input.c_str(), problem.c_str());
    return 1;
  }
  uint64_t width = 0, height = 0;
  size_t planes = 0;
  if (ClaimedSize(input, &width, &height, &planes)) {
    if (width > kMaxSide || height > kMaxSide) {
      std::fprintf(stderr, "ipp2png: %s claims %llu x %llu pixels, more than the limit of %llu x %llu\n",
                   input.c_str(), static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                   static_cast<unsigned long long>(kMaxSide), static_cast<unsigned long long>(kMaxSide));
      return 1;
    }
    if (planes > kMaxPlanes) {
      std::fprintf(stderr, "ipp2png: %s has %zu planes, more than the limit of %zu\n", input.c_str(), planes,
                   kMaxPlanes);
      return 1;
    }
  }
  // A window of one row group: a page within the limits reads in little
  // memory. A halftoned raster dump is read group by group through the
  // raster image reader, as the pipeline's rasters were taken.
  const std::u16string name = win::FromUtf8(input);
  ImageFileRef image;
  HalftonedImage raster;
  THTRaster groups{};
  ImageDescriptor* shown = nullptr;
  if (raster.OpenForReading(name) && raster.BuildRaster(&groups))
    shown = raster.image();
  else if (image.Open(name, 1))
    shown = image.get();
  if (!shown) {
    std::fprintf(stderr, "ipp2png: %s is not a readable image file\n", input.c_str());
    return 1;
  }
  IppRgbRenderer renderer;
  if (shown == raster.image()) renderer.SetBitRowSource(RasterRows(raster));
  if (!renderer.Init(shown)) {
    std::fprintf(stderr, "ipp2png: %s has no row to show\n", input.c_str());
    return 1;
  }
  std::string why;
  if (!WritePng(output, renderer, &why)) {
    std::fprintf(stderr, "ipp2png: cannot write %s: %s\n", output.c_str(), why.c_str());
    return 3;
  }
  return 0;
}
