#pragma once
// Lookups that prefer the printer-resource module in use to RESPACK.
#include <cstdint>

#include "comsvc/cs_module.h"

namespace mon {

// Empties the buffer; the string of the module in use, else RESPACK's.
int LoadStringPreferringPrtRes(uint32_t id, char16_t* buffer, int size);
// A dialog template (type 5) of the module in use, else RESPACK's.
CSResource TemplateResource(const char16_t* name);

}  // namespace mon
