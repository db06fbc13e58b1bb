/*
 * Checks a printer capability file by putting the print modes it offers to the halftoning library.
 * The file's size, version, marks and tables are checked first, because the later reads index
 * straight into it. Then each media record is combined with the qualities, contents and pen sets,
 * and the resulting configurations are tried in colour and grey at several intensities. A damaged
 * file ends the check with an error text, while refusals by the library are collected and the
 * check goes on.
 */
#include "models/modcap_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "engine/ht_module.h"
#include "engine/ht_page_config.h"
#include "monitor/cap_format.h"
#include "platform/win/file_util.h"

using namespace capfile;

namespace modcap {

namespace {

// Wider than any page of the family at 300 dpi; sizes the library's rows.
constexpr uint16_t kInputWidth = 5200;
constexpr size_t kLargestFile = 0x10000;
// The print mode's halftoning algorithm (a 32-bit word at offset 18).
constexpr size_t kHalftoneAt = 18;

bool Fail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

// Everything of a configuration the library reads, dyes included: the
// packed record's bytes after the dye pointer, then the dyes'.
std::string KeyOf(const THTConfiguration& c) {
  // Relies on the dye pointer being the first member. It is left out because an address says
  // nothing about the dyes, whose bytes are added instead. The record must be zeroed before it is
  // filled, or equal configurations could get different keys.
  const auto* bytes = reinterpret_cast<const char*>(&c);
  std::string key(bytes + sizeof c.dyes, sizeof c - sizeof c.dyes);
  key.append(reinterpret_cast<const char*>(c.dyes), sizeof(THTDye) * c.dyeCount);
  return key;
}

}  // namespace

std::string Describe(const Refusal& r) {
  char text[200];
  std::snprintf(text, sizeof text,
                "media 0x%04X, quality %u, content %u, pen set %u%s, intensity %u: the halftoning library answers %d",
                r.media, r.quality, r.content, r.pen, r.grey ? ", grey" : "", r.intensity, r.status);
  return text;
}

// True means that the file could be checked, not that the library took its modes: refusals are
// appended to the caller's list. False comes with a text in error.
bool CheckFile(const std::string& path, HTModule& ht, std::vector<Refusal>* refusals, std::string* error) {
  std::string why;
  const std::optional<std::string> text = win::ReadInputFile(path, kLargestFile, &why);
  if (!text) return Fail(error, "cannot be read: " + why);
  const std::vector<uint8_t> file(text->begin(), text->end());
  if (file.size() < kFixedSize || file.size() >= kLargestFile) return Fail(error, "not a capability file (size)");
  uint8_t head[kHeaderSize], block[kBlockSize];
  std::copy_n(file.begin(), kHeaderSize, head);
  std::copy_n(file.begin() + kBlockOffset, kBlockSize, block);
  const Header h = DecodeHeader(head);
  const Block b = DecodeBlock(block);
  if (h.version != kVersion || b.start_mark != kStartMark || b.end_mark != kEndMark)
    return Fail(error, "not a capability file (version or marks)");
  auto inside = [&](const Area& a) { return size_t(a.offset) + a.size <= file.size(); };
  if (!inside(h.media) || !inside(h.print_modes) || h.media.size == 0 || h.media.size % kMediaRecordSize != 0)
    return Fail(error, "its media table or print modes lie outside it");

  // Shared by the calls of halftone below, so that a configuration reached from several modes or
  // media is put to the library once.
  std::map<std::string, int32_t> answers;
  // The first refusal of one print mode on one media, in colour or in grey
  // at any intensity; 0 when every variant halftones.
  auto halftone = [&](PrintMode& mode, uint16_t media, uint16_t quality, Refusal* r) -> int32_t {
    const PrintModeView view(mode);
    HalftoneBands bands;
    if (!ResolveBands(view, 0, 0, 0, 0, &bands)) return kRendErrFormat;
    bands.colour = view.ColourFormat() != 0;
    if (!NeedsHalftoning(view, bands)) return 0;
    PUBLICPAGEDATA page{};
    page.quality = quality;
    page.media = media;
    page.halftoning = GetU32(mode.bytes + kHalftoneAt);
    // The counters live in the caller's record, so a return inside the loops leaves the refused
    // grey and intensity there.
    for (r->grey = 0; r->grey <= 1; ++r->grey)
      for (r->intensity = 0; r->intensity <= 4; ++r->intensity) {
        page.pageFlags = r->grey;
        page.intensity = r->intensity;
        THTConfiguration config{};
        THTDye dyes[6];
        int32_t black = -1, colour = -1;
        int32_t status = FillHalftoneConfiguration(view, page, b.halftone_index, bands, &config, dyes, &black, &colour);
        if (status < 0) return status;
        // Must be set before the key is built, since the key covers it.
        config.maxInputWidth = kInputWidth;
        const std::string key = KeyOf(config);
        const auto known = answers.find(key);
        status = known != answers.end() ? known->second : ht.SetConfiguration(&config, nullptr);
        answers.emplace(key, status);
        if (status < 0) return status;
      }
    return 0;
  };

  for (size_t at = 0; at < h.media.size; at += kMediaRecordSize) {
    const MediaTypeRecord m = DecodeMedia(&file[h.media.offset + at]);
    for (uint16_t asked = 0; asked <= 2; ++asked) {
      // The media decides which quality is really used; a refusal records the one asked for.
      const uint16_t quality = QualityOnMedia(m, asked);
      for (uint16_t content = 10; content <= 12; ++content)
        for (uint16_t pen = 20; pen <= 22; ++pen) {
          const uint32_t offset = PrintModeOffset(m.mode_class, content, quality, pen);
          // Checked before the copy below, which would otherwise read past the table. A missing
          // mode ends the whole check, unlike a refusal.
          if (quality > 2 || offset + kPrintModeSize > h.print_modes.size) {
            char what[80];
            std::snprintf(what, sizeof what, "media 0x%04X has no print mode for quality %u", m.id, quality);
            return Fail(error, what);
          }
          PrintMode mode;
          std::copy_n(&file[h.print_modes.offset + offset], kPrintModeSize, mode.bytes);
          Refusal r{m.id, asked, content, pen, 0, 0, 0};
          r.status = halftone(mode, m.id, quality, &r);
          if (r.status < 0) refusals->push_back(r);
        }
    }
  }
  return true;
}

}  // namespace modcap
