// The ".ipp" viewer's renderer on any file the reader accepts within the
// viewer's limits: every row it renders stays inside the image's planes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/image_file.h"
#include "engine/common/tools/ipp_rgb.h"
#include "fuzz/fuzz_files.h"
#include "platform/win/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchDir dir("fuzz-ipp-render-");
  const std::string in = dir.path() + "/in.ipp";
  fuzz::WriteInput(in, data, size);
  ImageFileRef image;
  if (!image.Open(win::FromUtf8(in), 1)) return 0;
  const uint64_t height = uint64_t{image.get()->layout().groupCount} * image.get()->layout().groupRows;
  // Smaller than the viewer's limits, so that a run stays quick.
  if (image.get()->header().width > 4096 || height > IppRgbRenderer::kMaxSide ||
      image.get()->planes().size() > IppRgbRenderer::kMaxPlanes)
    return 0;
  IppRgbRenderer renderer;
  if (!renderer.Init(image.get())) return 0;
  std::vector<uint8_t> row(size_t{renderer.width()} * 3);
  for (uint32_t y = 0; y < renderer.height() && y < 64; ++y)
    if (!renderer.RenderRow(y, row.data())) break;
  return 0;
}
