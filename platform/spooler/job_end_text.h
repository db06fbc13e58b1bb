#pragma once
// What the error a job ended with means, in words for a person: the
// spooler's answers of EndDocPrinter and WritePrinter to a job that did not
// print whole.
#include <cstdint>

#include "platform/spooler/spooler_api.h"

namespace spl {

SPOOLER_API const char* JobEndText(uint32_t error);

}  // namespace spl
