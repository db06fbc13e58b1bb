// TESTSTMP: stamps a line of the job's settings into the top of each page,
// loaded by name ("TESTSTMP.DLL") by the engine for every band while the
// printer's "TestHeader" setting is 1 or 2.
#include <exception>
#include <type_traits>

#include "engine/common/settings_store.h"
#include "engine/test_header.h"
#include "plugins/teststmp/header_stamp.h"

extern "C" __attribute__((visibility("default"))) int32_t THDRImageHeader(DeviceContext* context, uint16_t,
                                                                           uint16_t, BITMAP_OBJ* band,
                                                                           uint16_t xRes, uint16_t yRes, void*,
                                                                           uint16_t mode) {
  try {
    int32_t status = 0;
    DriverSettings common(&status, u"Common");
    return teststmp::StampHeader(context, band, xRes, yRes, mode, status == 0 && common.IsOpen());
  } catch (const std::exception&) {
    return teststmp::kBadArgument;
  }
}

// Declared with the engine's type, so that the two never part.
static_assert(std::is_same_v<decltype(&THDRImageHeader), THDRImageHeaderFn>);
