#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The print assistant's pages as the capability file describes them: one
// 108-byte record a page, 16- and 32-bit values little-endian.
inline constexpr size_t kPageRecordSize = 108;
inline constexpr size_t kTopicsPerPage = 8;

struct AssistantTopic {
  uint16_t title = 0;   // string id; 0: no topic
  uint16_t link = 0;    // link code; 0: no help yet
  uint16_t image = 0;   // picture of the topic's button
  uint32_t status = 0;  // non-zero: the topic has a status indicator
};

struct PrinterDataPage {
  uint16_t caption = 0;  // caption string id; selects the page
  uint16_t icon = 0;     // the page picture
  uint16_t flags = 0;    // bit 0: the page shows its status controls
  std::array<AssistantTopic, kTopicsPerPage> topics{};
};

// The whole records of the data, in order; bytes of a last partial record
// are left out.
std::vector<PrinterDataPage> DecodePages(std::span<const uint8_t> data);

// What a caption selects: the page id and the texts of controls 3021/3026
// and 3016.
struct PageKind {
  uint16_t caption;
  uint16_t page;
  uint16_t statusText;
  uint16_t infoText;
};
std::optional<PageKind> PageOfCaption(uint16_t caption);

inline constexpr uint16_t kTroubleshootingPage = 3010;
