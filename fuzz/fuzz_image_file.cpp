#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/common/image_file.h"
#include "fuzz/fuzz_files.h"
#include "platform/win/text.h"

namespace {

const std::string& Dir() {
  static const fuzz::ScratchDir dir("fuzz-ipp-");
  return dir.path();
}

// Touches every byte of every row the image says it has.
void WalkRows(ImageDescriptor* img) {
  const IppLayout& l = img->layout();
  uint8_t sink = 0;
  for (uint32_t g = 0; g < l.groupCount; ++g)
    for (uint32_t p = 0; p < l.planes.size(); ++p)
      for (uint32_t r = 0; r < l.planes[p].rowsPerGroup; ++r)
        for (uint32_t k = 0; k < l.planes[p].bitRows; ++k) {
          const uint8_t* row = ImgRowWindow(img, g, p, r, k);
          if (row == nullptr) __builtin_trap();  // the file did not change: no read may fail
          for (uint32_t i = 0; i < l.planes[p].rowSize; ++i) sink = static_cast<uint8_t>(sink ^ row[i]);
        }
  asm volatile("" : : "r"(sink));
}

}  // namespace

// A file is refused or read whole; what is read writes back and re-reads to
// the same description.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = Dir() + "/in.ipp";
  const std::string out = Dir() + "/out.ipp";
  fuzz::WriteInput(in, data, size);
  for (int32_t window : {0, 1}) {
    ImageFileRef ref;
    if (!ref.Open(win::FromUtf8(in), window)) return 0;
    WalkRows(ref.get());
    if (!ref.Write(win::FromUtf8(out))) __builtin_trap();
    ImageFileRef again;
    if (!again.Open(win::FromUtf8(out), 0)) __builtin_trap();
    const IPPFILEHEADER& a = ref.get()->header();
    const IPPFILEHEADER& b = again.get()->header();
    if (a.mark != b.mark || a.width != b.width || a.height != b.height || a.planeCount != b.planeCount ||
        a.rowLayout != b.rowLayout || ref.get()->table() != again.get()->table() ||
        ref.get()->block() != again.get()->block() || ref.get()->layout().dataSize != again.get()->layout().dataSize)
      __builtin_trap();
  }
  return 0;
}
