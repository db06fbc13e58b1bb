// The simulated printer runs any byte stream to pages without reading or
// writing outside what it was given.
#include <cstddef>
#include <cstdint>

#include "platform/printer/page_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  printer::PrintSettings settings;
  const printer::PrintRun run = printer::PrintStream(data, size, settings);
  size_t dots = 0;
  for (const auto& page : run.pages)
    for (const auto& plane : page.planes) dots += plane.CountDots();
  return dots == static_cast<size_t>(-1) ? 1 : 0;
}
