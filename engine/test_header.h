#pragma once
#include <cstdint>

class BITMAP_OBJ;
struct DeviceContext;

// The test-header plug-in "TESTSTMP", loaded by name for each band while a
// printer's "TestHeader" setting is 1 or 2. Its entry "THDRImageHeader"
// stamps a line of job settings into the top rows of the page: the band's
// origin, bitmap and resolution, an extra pointer (null for a black band)
// and the test-header mode. 0 when the header is complete for the page; any
// other answer asks to be called again with the next band.
inline constexpr char16_t kTestHeaderModule[] = u"TESTSTMP";
inline constexpr char kTestHeaderEntry[] = "THDRImageHeader";
using THDRImageHeaderFn = int32_t (*)(DeviceContext* context, uint16_t left, uint16_t top, BITMAP_OBJ* band,
                                      uint16_t x_res, uint16_t y_res, void* extra, uint16_t mode);
