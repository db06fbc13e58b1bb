#pragma once
// The text packet: checked, registered with the page scan or drawn into
// the page's layers by the recorder's text path.
#include <cstdint>

#include "engine/common/draw_records.h"
#include "engine/page_scan.h"

class DDIPage;
struct CLIPLIST;
struct DeviceContext;

// Reads the text packet and its clip and replays it: 1 once the packet was
// read (the replay reports its own failures), 0 for a packet whose sizes
// or offsets do not fit it or the group (-3 reported) or a failed clip.
int32_t PlayTextOutPacket(DeviceContext* dc);

// Replays a checked text packet of `size` bytes on a copy, so the
// spooler's buffer is never written: 1, or 0 with the failure reported
// and (for a zero result) -16 stored as the last error.
int32_t ReplayTextOut(DeviceContext* dc, const uint8_t* packet, uint32_t size, const CLIPLIST* clip);

// The text's area: its background rectangle, within the clip when there is
// one. With `area` what lies under it is looked up into it; else the text
// is registered with the page scan.
void RegisterTextArea(DDIPage* page, DeviceContext* dc, const uint8_t* packet, PSIOBJECT* area, const CVRECT* clip);

// Whether the packet's total size, glyph count and offsets fit it, with a
// face name that ends inside it.
bool TextPacketFits(const uint8_t* packet, uint32_t bytes_left);
