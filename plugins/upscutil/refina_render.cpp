// Render-time doubling through the bound synthesis entry.
#include <cstring>
#include <new>

#include "comsvc/cs_system.h"
#include "plugins/upscutil/refina_modules.h"
#include "plugins/upscutil/upscutil.h"

namespace {

// The text handed to the entry; the module does not read it.
constexpr char kSynthesisName[] = "UPSCUTIL";

// The blocks of up to two plane sets, freed together on every path.
struct PlaneSets {
  // Two sets of three handles each, the input's and the output's.
  win::HGlobal blocks[6] = {};
  uint16_t count = 0;
  ~PlaneSets() { FreeMem3(blocks, &count); }
};

// The sizes are cut to 16 bits, so callers must have checked their range first.
REFINAIMAGE Describe(int32_t rows, int32_t columns, uint8_t*** planes) {
  REFINAIMAGE image{};
  image.rows = static_cast<uint16_t>(rows);
  image.columns = static_cast<uint16_t>(columns);
  image.mark0 = kRefinaMark0;
  image.mark1 = kRefinaMark1;
  image.planes = planes;
  return image;
}

}  // namespace

int32_t RefinaInitRE(REFINAREHANDLE** handle) {
  if (!handle) return kRefinaBadArgument;
  CSMemObject object = nullptr;
  void* place = nullptr;
  if (int32_t st = NewLockedRecord(sizeof(REFINAREHANDLE), &object, &place)) return st;
  auto* h = new (place) REFINAREHANDLE{};
  h->self = object;
  // Kept in the record because RefinaDeInitRE chooses the matching way to unload by it.
  h->osVersion = CSGetOSVersion();
  int32_t st = 0;
  void* entry = nullptr;
  // On a system that is neither of the two, the entry stays null and set-up still succeeds;
  // DoRefinaRE then answers kRefinaNotBound.
  if (h->osVersion == kThunkSystem) {
    st = RefinaThunkInit(&h->thunkModule, &h->context1, &h->context2);
    // The lookup error is kept in st and the tear-down's own result is dropped, so the caller
    // learns the first cause.
    if (st == 0 && (st = CSGetProcAddress(h->thunkModule, kDoRefinaEntry, &entry)) != 0)
      RefinaThunkDeInit(h->thunkModule, h->context1);
  } else if (h->osVersion == kModuleSystem) {
    st = CSLoadLibrary(kUpscaleModule, &h->module);
    if (st == 0 && (st = CSGetProcAddress(h->module, kDoRefinaEntry, &entry)) != 0) CSFreeLibrary(h->module);
  }
  // A module whose entry was not found has been handed back above, which leaves just the record to
  // dispose of.
  if (st != 0) {
    DisposeRecord(object);
    return st;
  }
  h->doRefina = reinterpret_cast<DoRefinaFn>(entry);
  *handle = h;
  return 0;
}

int32_t RefinaDeInitRE(REFINAREHANDLE* handle) {
  if (!handle) return 0;
  int32_t st = 0;
  if (handle->osVersion == kThunkSystem)
    st = RefinaThunkDeInit(handle->thunkModule, handle->context1);
  else if (handle->osVersion == kModuleSystem)
    st = CSFreeLibrary(handle->module);
  // The record goes last, since the module and context are read from it, and it goes even when
  // unloading failed.
  const int32_t disposed = DisposeRecord(handle->self);
  return st != 0 ? st : disposed;
}

int32_t DoRefinaRE(REFINAREHANDLE* handle, RefinaRect source, const uint8_t* sourcePixels, RefinaRect* outRect,
                   uint8_t** outBuffer) {
  if (!handle || !sourcePixels || !outRect || !outBuffer || !*outBuffer) return kRefinaBadArgument;
  if (!handle->doRefina) return kRefinaNotBound;
  // Widened before subtracting, so that corners far apart cannot overflow 32 bits.
  const int64_t w = int64_t{source.right} - source.left, h = int64_t{source.bottom} - source.top;
  // The output of fewer than 5 rows or columns is empty; the planes count
  // their rows and columns in 16 bits.
  if (w < 5 || h < 5 || 2 * w - 8 > UINT16_MAX || 2 * h - 8 > UINT16_MAX) return kRefinaBadSize;
  const int32_t width = int32_t(w), height = int32_t(h);
  const int32_t outWidth = RefinaOutputSize(width), outHeight = RefinaOutputSize(height);

  PlaneSets sets;
  // Both sets share one table and count: the input takes entries 0 to 2, the output 3 to 5. If the
  // second cannot be made, the destructor still frees the first.
  uint8_t*** in = AllocMem3(1, kRefinaPlanes, uint16_t(height), uint16_t(width), sets.blocks, &sets.count);
  uint8_t*** out = in ? AllocMem3(1, kRefinaPlanes, uint16_t(outHeight), uint16_t(outWidth), sets.blocks, &sets.count)
                      : nullptr;
  if (!out) return kRefinaNoMemory;

  // Row 0 is the top row, the last in memory; blue, green, red become the
  // red, green and blue planes.
  const size_t rowBytes = size_t(width) * 3;
  // Source rows are packed with no padding to 32-bit words: 5 pixels take 15 bytes, not 16.
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* src = sourcePixels + size_t(height - 1 - r) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      in[0][r][x] = src[3 * x + 2];
      in[1][r][x] = src[3 * x + 1];
      in[2][r][x] = src[3 * x];
    }
  }
  const REFINAIMAGE input = Describe(height, width, in);
  const REFINAIMAGE output = Describe(outHeight, outWidth, out);
  // On an error the caller's rectangle and buffer are still untouched, and both plane sets are
  // freed on return.
  if (int32_t st = handle->doRefina(&input, &output, kSynthesisName)) return st;

  // Output rows are packed as well, and the caller's buffer must already hold them: a 10 by 10
  // source gives 12 by 12 pixels, so 12 * 12 * 3 = 432 bytes.
  const size_t outRowBytes = size_t(outWidth) * 3;
  for (int32_t r = 0; r < outHeight; ++r) {
    // Turns the rows back to bottom-up: output row 0 lands last in the buffer, and the planes
    // return to blue, green, red order.
    uint8_t* dst = *outBuffer + size_t(outHeight - 1 - r) * outRowBytes;
    for (int32_t x = 0; x < outWidth; ++x) {
      dst[3 * x] = out[2][r][x];
      dst[3 * x + 1] = out[1][r][x];
      dst[3 * x + 2] = out[0][r][x];
    }
  }
  *outRect = {source.left, source.top, source.left + outWidth, source.top + outHeight};
  return 0;
}
