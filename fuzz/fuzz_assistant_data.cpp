// The print assistant's page records and device-ID scan on arbitrary bytes:
// only whole records are read, and the scan stays inside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/jobmate/lib/assistant_pages.h"
#include "tools/jobmate/lib/assistant_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto pages = DecodePages(std::span<const uint8_t>(data, size));
  if (pages.size() != size / kPageRecordSize) __builtin_trap();
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  IndicatorFacts facts{true, 1, 0, text};
  for (const PrinterDataPage& page : pages) Indicators(page, facts);
  PensNeedAligning(text);
  ParseAssistantCommand(text);
  return 0;
}
