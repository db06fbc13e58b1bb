/*
 * Gives the colours of a palette-indexed page their slots, first from a short list of recent
 * answers and then from the palette. AddPaletteColour enters what is missing: a new pair takes the
 * next low slot, and a list of slots sorted by colour finds known pairs by binary search.
 * FindPaletteColour enters nothing and scans the slots themselves. Both share the job's recent
 * answers, so what one finds can shorten the next call of the other.
 */
#include "gfxdrv/page_palette.h"

#include <algorithm>

#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"

namespace {

constexpr uint32_t kRgb = 0xFFFFFF;
constexpr int16_t kPairs = 128;

struct Palette {
  DDIJOBDATA* job;
  PUBLICPAGEDATA* page;
  uint32_t Slot(uint32_t i) const { return page->palette[i]; }
};

bool PaletteOf(DeviceContext* dc, Palette* p) {
  p->job = JobDataOf(dc);
  DDIPage* page = CurrentPageOf(dc);
  p->page = page ? &page->PageData : nullptr;
  return p->job && p->page;
}

void Remember(DDIJOBDATA* job, uint32_t answer) {
  job->RecentColours[2] = job->RecentColours[1];
  job->RecentColours[1] = job->RecentColours[0];
  job->RecentColours[0] = answer;
}

// The recent answers, then the slot after the latest one.
bool FindRecent(const Palette& p, uint32_t colour, uint32_t* answer) {
  for (uint32_t recent : p.job->RecentColours) {
    const uint32_t slot = recent & 0xFFFF;
    // Zero marks an unused entry. The colour is compared through the palette because the list
    // keeps answers, not colours.
    if (recent && slot < 256 && p.Slot(slot) == colour) {
      *answer = recent;
      return true;
    }
  }
  // Colours entered one after another sit in neighbouring slots, so a repeated sequence is met one
  // further on: after slot 5, slot 6 is tried.
  const uint32_t next = (p.job->RecentColours[0] & 0xFFFF) + 1;
  if (p.job->RecentColours[0] && next < 256 && p.Slot(next) == colour) {
    *answer = next | kPaletteIndexMark;
    Remember(p.job, *answer);
    return true;
  }
  return false;
}

}  // namespace

void ClassifyColour(uint32_t colour, uint32_t* black, uint32_t* grey, uint32_t* colour_flag) {
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (r != g || g != b)
    *colour_flag = 1;
  else if (r == 0)
    *black = 1;
  else if (r != 255)
    *grey = 1;
}

uint32_t AddPaletteColour(DeviceContext* dc, uint32_t colour) {
  const uint32_t c = colour & kRgb;
  if (c == 0 || c == kRgb) return c;
  Palette p;
  if (!PaletteOf(dc, &p)) return 0;
  DDIJOBDATA* job = p.job;
  // Only the lower colour of a pair is kept in the sorted list.
  const bool flip = c > (~c & kRgb);
  // 0xFF0000 lies above its complement 0x00FFFF, so 0x00FFFF is the key. If that sits in slot 5,
  // the answer is slot 250.
  const uint32_t key = flip ? ~c & kRgb : c;
  uint32_t answer = 0;
  if (!FindRecent(p, key, &answer)) {
    int16_t* order = job->PaletteOrder;
    const uint32_t listed = std::min<uint32_t>(job->LastPaletteIndex + 1u, kPairs);
    int16_t* at = std::lower_bound(order, order + listed, key,
                                   [&](int16_t slot, uint32_t v) { return p.Slot(static_cast<uint8_t>(slot)) < v; });
    if (at != order + listed && p.Slot(static_cast<uint8_t>(*at)) == key) {
      answer = static_cast<uint8_t>(*at) | kPaletteIndexMark;
    } else {
      if (job->PaletteCount >= kPairs || job->LastPaletteIndex + 1u >= kPairs) {
        job->PaletteTracking = 0;
        return 0xFFFFFFFF;
      }
      ++job->PaletteCount;
      const uint32_t slot = ++job->LastPaletteIndex;
      p.page->palette[slot] = key;
      p.page->palette[255 - slot] = ~key & kRgb;
      // Opens a gap at the insertion point, which keeps the list sorted for the next binary
      // search.
      std::copy_backward(at, order + listed, order + listed + 1);
      *at = static_cast<int16_t>(slot);
      answer = slot | kPaletteIndexMark;
    }
    Remember(job, answer);
  }
  return flip ? (255 - (answer & 0xFF)) | kPaletteIndexMark : answer;
}

uint32_t FindPaletteColour(DeviceContext* dc, uint32_t colour) {
  const uint32_t c = colour & kRgb;
  if (c == 0 || c == kRgb) return c;
  Palette p;
  if (!PaletteOf(dc, &p)) return 0;
  uint32_t answer = 0;
  if (FindRecent(p, c, &answer)) return answer;
  // Tries 0, 255, 1, 254 and so on, since either colour of a pair may be asked for.
  for (uint32_t i = 0; i < kPairs; ++i) {
    for (uint32_t slot : {i, 255 - i}) {
      if (p.Slot(slot) != c) continue;
      Remember(p.job, slot | kPaletteIndexMark);
      return slot | kPaletteIndexMark;
    }
  }
  return 0;
}
