#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

// Whether two-way communication with a printer is allowed, from the
// printer's capabilities, section "Common" of the main settings store
// ("NetBidi", "Bidi", "PenQuery"; a missing key is stored with its default)
// and the status monitor's cable test.

// Bit 3 of the third flag word of the model's user-interface settings; 0
// when the capability object cannot be had.
extern "C" PRNCORE_API int32_t GetDefaultBidiValue(const char16_t* name, const char16_t* port);
// Non-zero when "NetBidi" is 1 (default 1). The texts are not used.
extern "C" PRNCORE_API int32_t NetBidiEnabled(const char16_t* name, const char16_t* port);
// Non-zero when the capabilities allow it by default, "Bidi" (default: that
// bit) is 1 and the status monitor's "CableTest" of this printer and port
// is 2.
extern "C" PRNCORE_API int32_t BidiEnabled(const char16_t* name, const char16_t* port);
// 0 with the answer "PenQuery" equals 1 (default 1); -700 and false when the
// settings cannot be opened.
extern "C" PRNCORE_API int32_t PenQueriesEnabled(int32_t* enabled);
