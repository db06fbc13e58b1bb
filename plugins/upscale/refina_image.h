#pragma once
#include <cstdint>

// The planar picture that the doubling entry takes and fills. It stays in
// memory, so the plane table is a native pointer: three planes (red, green,
// blue), each an array of row addresses (row 0 first), each row one byte per
// column.
struct REFINAIMAGE {
  uint16_t rows;
  uint16_t columns;
  uint8_t mark0;    // kRefinaMark0; not checked by the doubling
  uint8_t mark1;    // kRefinaMark1
  uint8_t zero[4];  // 0
  uint8_t*** planes;
};

inline constexpr uint8_t kRefinaMark0 = 99;
inline constexpr uint8_t kRefinaMark1 = 117;
inline constexpr int kRefinaPlanes = 3;

// The output of a rows x columns input is (2 rows - 8) x (2 columns - 8).
inline constexpr int32_t RefinaOutputSize(int32_t n) { return 2 * n - 8; }

// The synthesis entry of the module "UPSCALE.DLL" (and of the thunk module):
// doubles `input` into the zero-filled `output`. The text is a file name the
// callers pass along and the module does not read.
inline constexpr char kDoRefinaEntry[] = "DoRefina";
using DoRefinaFn = int32_t (*)(const REFINAIMAGE* input, const REFINAIMAGE* output, const char* unused);
