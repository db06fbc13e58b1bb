// The halftoning library reads its tables from a resource module that may
// be damaged or another maker's: with any one table replaced by any bytes,
// a page is halftoned or refused with a status, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "comsvc/cs_module.h"
#include "engine/common/cv_routines.h"
#include "fuzz/fuzz_files.h"
#include "halftone/ht_tables.h"
#include "halftone/tools/page_halftoner.h"
#include "platform/win/resource_file.h"
#include "platform/win/root.h"

namespace {

// The built tables, read once.
const win::ResourceTable& Tables() {
  static const std::unique_ptr<win::ResourceTable> tables = [] {
    std::unique_ptr<win::ResourceTable> t;
    if (win::ResourceTable::Load(DOTSCRN_RES, &t) != win::Status::Ok) __builtin_trap();
    return t;
  }();
  return *tables;
}

// A small picture with every kind of colour: greys, primaries, a ramp.
ht_page::Image Picture() {
  ht_page::Image img(24, 6);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      img.Set(x, y, uint8_t(x * 11), uint8_t(y * 50), uint8_t((x * y * 7) & 0xFF));
  return img;
}

struct Mode {
  int dyes;
  uint16_t levels;
  uint16_t dpi;
  int32_t algorithm;
  int32_t quality;
};
constexpr Mode kModes[] = {
    {4, 2, 300, kHTBayer, kHTDraft},
    {4, 2, 300, kHTErrorDiffusion, kHTNormal},
    {4, 2, 600, kHTSpringsFED, kHTBest},
    {4, 4, 600, kHTPlaneDependentFED, kHTBest},
    {1, 2, 600, kHTErrorDiffusion, kHTNormal},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchRoot root("fuzz-dotscrn-");
  static const ht_page::Image picture = Picture();
  if (size < 3) return 0;
  const std::vector<uint32_t> ids = Tables().Ids(dotscrn::kTableType);
  const uint32_t replaced = ids[data[0] % ids.size()];
  const Mode& mode = kModes[data[1] % std::size(kModes)];
  win::ResourceWriter w;
  for (uint32_t id : ids) {
    if (id == replaced) {
      w.Add(dotscrn::kTableType, id, std::vector<uint8_t>(data + 3, data + size));
    } else {
      const auto bytes = Tables().Find(dotscrn::kTableType, id);
      w.Add(dotscrn::kTableType, id, std::vector<uint8_t>(bytes->begin(), bytes->end()));
    }
  }
  const std::vector<uint8_t> file = w.Build();
  fuzz::WriteInput((win::DriversDir() / "fuzzdots.res").string(), file.data(), file.size());

  CSModule module = nullptr;
  if (CSLoadLibrary(u"FUZZDOTS", &module) != kCSOk) return 0;
  CVRecordModule(module);
  THTDye dyes[4] = {};
  const int32_t kinds[4] = {kHTDyeKHigh, kHTDyeCHigh, kHTDyeMHigh, kHTDyeYHigh};
  for (int i = 0; i < mode.dyes; ++i) dyes[i] = THTDye{kinds[i], mode.levels, mode.dpi, mode.dpi, {}};
  THTConfiguration config{};
  config.dyes = dyes;
  config.dyeCount = uint16_t(mode.dyes);
  config.inputResX = config.inputResY = 300;
  config.algorithm = mode.algorithm;
  config.mediaType = data[2] & 1 ? kHTMediaPlain : int32_t(data[2] >> 1);
  config.productType = kHTBrannock;
  config.printQuality = mode.quality;
  config.intensitySlider = kHTMiddle;
  (void)ht_page::Halftone(picture, config);
  CVRecordModule(nullptr);
  CSFreeLibrary(module);
  return 0;
}
