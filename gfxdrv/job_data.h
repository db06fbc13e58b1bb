#pragma once
#include <cstdint>

#include "engine/dev_cont.h"
#include "engine/page_scan.h"
#include "render/rl_page_link.h"

class DDIPage;
class RealizedObjectCache;
class DIBStripAccumulator;

// The job's drawing state, one per job context (DeviceContext::jobData).
// It begins with the head through which the recording layer finds the
// band state and the page being recorded. In memory only.
struct DDIJOBDATA {
  RLJobHead head;                  // BandState: 0 before a page, 1 scan pass, 2 recording
  uint32_t ScanPass;               // set during the page-scan pass
  uint32_t NothingRegistered;      // cleared by every page-scan registration
  uint32_t BlackModel;             // 0 none, 1 one bit, 3 palette index
  uint32_t ColourModel;            // 0 none, 2 three one-bit planes, 3 palette index, 4 24 bits
  uint32_t CombinesDestination;
  uint32_t PaletteTracking;
  int16_t PaletteOrder[256];       // palette indexes sorted by colour
  uint16_t LastPaletteIndex;
  int16_t PaletteCount;            // palette entries given out on the page
  uint32_t RecentColours[3];
  uint32_t DibColourTable[256];    // the last 8-bit DIB colour table examined
  uint32_t DibBlack, DibGrey, DibColour;
  uint32_t InternalRealisation;
  RealizedObjectCache* ObjectCache;  // the page's deleted pens and brushes
  DIBStripAccumulator* DibStrips;    // the job's bitmap strips being joined
  PSIOBJECT* PrecomputedScan;
};

// The job's drawing state; null before the job context is built.
inline DDIJOBDATA* JobDataOf(const DeviceContext* dc) {
  return dc ? static_cast<DDIJOBDATA*>(dc->jobData) : nullptr;
}

// The page being recorded, rendered or read back; null when none.
DDIPage* CurrentPageOf(const DeviceContext* dc);
// Makes the page current: the job's page and the context's page and page
// description (null clears them).
void SetCurrentPage(DeviceContext* dc, DDIPage* page);

// Starts the page palette afresh: black, the two near-blacks, the two
// near-whites and white taken, every other slot free (0xFFFFFFFF), and the
// palette bookkeeping of the job cleared. Nothing without a job state or a
// current page.
void ResetPageColours(DeviceContext* dc);
