#pragma once
// What the error a job ended with means, in words for a person: the
// spooler's answers of EndDocPrinter and WritePrinter to a job that did not
// print whole.
#include <cstdint>
#include <string>

#include "platform/spooler/spooler_api.h"

namespace spl {

SPOOLER_API std::string JobEndText(uint32_t error);

// The ports' write time-out in force and the setting it comes from, as a
// message names it: "the port's write time-out, 10 s (WIN.INI [windows]
// TransmissionRetryTimeout=10)".
SPOOLER_API std::string PortWriteTimeoutText();

}  // namespace spl
