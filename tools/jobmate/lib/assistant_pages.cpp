/*
 * Decodes the capability file's page records into structures and maps a record's caption to the
 * page it stands for, with no state beyond a constant table.
 */
#include "tools/jobmate/lib/assistant_pages.h"

#include "platform/win/le_bytes.h"

namespace {

using le::Load16;
using le::Load32;

constexpr PageKind kPages[] = {
    {2561, 3012, 2565, 2569},
    {2562, 3011, 2566, 2570},
    {2563, kTroubleshootingPage, 2567, 2571},
    {2564, 3013, 2568, 2572},
};

}  // namespace

std::vector<PrinterDataPage> DecodePages(std::span<const uint8_t> data) {
  std::vector<PrinterDataPage> pages(data.size() / kPageRecordSize);
  for (size_t i = 0; i < pages.size(); ++i) {
    const uint8_t* r = data.data() + i * kPageRecordSize;
    PrinterDataPage& page = pages[i];
    page.caption = Load16(r);
    page.icon = Load16(r + 6);
    page.flags = Load16(r + 10);
    for (size_t t = 0; t < kTopicsPerPage; ++t) {
      // Topics follow the 12-byte header at 12 bytes each: topic 0 starts at 12 and topic 7 at 96,
      // ending exactly at 108.
      const uint8_t* topic = r + 12 + 12 * t;
      page.topics[t] = {Load16(topic), Load16(topic + 2), Load16(topic + 6), Load32(topic + 8)};
    }
  }
  return pages;
}

std::optional<PageKind> PageOfCaption(uint16_t caption) {
  for (const PageKind& k : kPages)
    if (k.caption == caption) return k;
  return std::nullopt;
}
