#pragma once
#include <cstdint>

#include "halftone/ht_types.h"

namespace dotscrn {

// Runs an entry point's body so that no exception crosses the library's
// interface: any escaping failure answers -1400.
template <typename F>
int32_t Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return kHTError;
  }
}

}  // namespace dotscrn
