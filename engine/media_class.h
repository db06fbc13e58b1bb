#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

// The media class of a page's media word: the halftoning media type and the
// command back end's print-mode key. 0 (class 0 for words it does not know),
// or -4 for a null out pointer.
extern "C" PRNCORE_API int32_t CCMapMedia(uint16_t media, uint32_t* media_class);
