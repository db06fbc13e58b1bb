// The text packet: read, replayed on a copy, registered or drawn.
#include "gfxdrv/text_players.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gfxdrv/ddipage.h"
#include "gfxdrv/dib_strips.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/mapddi.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/packet_group.h"
#include "gfxdrv/packet_readers.h"
#include "gfxdrv/page_palette.h"
#include "kernel/km_packets.h"
#include "monitor/vp_cap_records.h"

namespace {

using P = KM_TEXTOUT_PACKET;
constexpr uint32_t kRgb = 0xFFFFFF;
// Compared with the layer's colour model in TextPass; a match replaces both packet colours by what
// FindPaletteColour answers for them.
constexpr uint32_t kPaletteModel = 3;
constexpr uint16_t kPagesOnASheet = 16;

uint32_t U32(const uint8_t* p, size_t at) { return LoadField<uint32_t>(p + at); }
int32_t S32(const uint8_t* p, size_t at) { return LoadField<int32_t>(p + at); }

bool Opaque(const uint8_t* p) { return U32(p, offsetof(P, opaque_present)) != 0; }
// The mask drops the top byte, so 0xFF000000 counts as black just as 0 does. Opaque text fails
// even when its foreground is black, because its background is painted too.
bool BlackAndTransparent(const uint8_t* p) {
  return (U32(p, offsetof(P, foreground)) & kRgb) == 0 && !Opaque(p);
}

void AddTo(uint8_t* p, size_t at, int32_t d) { StoreField<int32_t>(p + at, S32(p, at) + d); }

// One pass of the text into a layer, with the packet's colours as given
// (or white) and restored afterwards.
int32_t TextPass(DDIPage* page, DeviceContext* dc, RBDEVICE* device, uint32_t model, uint8_t* packet,
                 const CVRECT* clip, bool white) {
  uint8_t* fg = packet + offsetof(P, foreground);
  uint8_t* bg = packet + offsetof(P, background_color);
  // TextOut may run two passes over one packet, first white and then in colour, so the second must
  // find the colours as they came in.
  const uint32_t fg_was = LoadField<uint32_t>(fg), bg_was = LoadField<uint32_t>(bg);
  if (white) StoreField<uint32_t>(fg, kRgb), StoreField<uint32_t>(bg, kRgb);
  // The lookup follows the white override, so a white pass in the palette model gets the entry for
  // white and not the entry for the packet's own colour.
  if (model == kPaletteModel) {
    StoreField<uint32_t>(fg, FindPaletteColour(dc, LoadField<uint32_t>(fg)));
    StoreField<uint32_t>(bg, FindPaletteColour(dc, LoadField<uint32_t>(bg)));
  }
  const Res_2d res{page->PageData.xRes, page->PageData.yRes};
  const int32_t r = CurrentDrawingEntries().text(device, dc, reinterpret_cast<const KM_TEXTOUT_PACKET*>(packet), &res,
                                                 dc->printerName, static_cast<REFINAHANDLE*>(dc->upscaleHandle), clip);
  StoreField<uint32_t>(fg, fg_was), StoreField<uint32_t>(bg, bg_was);
  return r;
}

}  // namespace

bool TextPacketFits(const uint8_t* p, uint32_t left) {
  // This has to come first: the header fields read below exist only once a whole header is left.
  if (left < sizeof(P)) return false;
  const uint32_t size = U32(p, offsetof(P, size));
  if (size < sizeof(P) || size > left) return false;
  // The counts are widened to 64 bits so that the sums can't wrap: 0x80000000 glyphs ask for
  // 0x100000000 text bytes and are refused, where 32 bits would give 0 and pass.
  const uint64_t glyphs = U32(p, offsetof(P, glyphs));
  const uint64_t text = U32(p, offsetof(P, text_offset)), positions = U32(p, offsetof(P, positions_offset));
  const uint64_t face = U32(p, offsetof(P, face_offset));
  if (text < sizeof(P) || text + 2 * glyphs > size) return false;
  // A position is a pair of 32-bit values, hence 8 bytes a glyph, against 2 for its character.
  if (positions < sizeof(P) || positions + 8 * glyphs > size) return false;
  if (face < sizeof(P) || face >= size) return false;
  // The step of two keeps each read inside the packet: with a single byte left before `size` the
  // loop ends without reading it.
  for (uint64_t at = face; at + 2 <= size; at += 2)
    if (LoadField<char16_t>(p + at) == 0) return true;
  return false;  // the face name runs past the packet
}

void RegisterTextArea(DDIPage* page, DeviceContext* dc, const uint8_t* p, PSIOBJECT* area, const CVRECT* clip) {
  int32_t left = S32(p, offsetof(P, background)), top = S32(p, offsetof(P, background) + 4);
  int32_t right = S32(p, offsetof(P, background) + 8), bottom = S32(p, offsetof(P, background) + 12);
  if (clip) {
    left = std::max<int32_t>(left, clip->left), top = std::max<int32_t>(top, clip->top);
    right = std::min<int32_t>(right, clip->right), bottom = std::min<int32_t>(bottom, clip->bottom);
  }
  PSIOBJECT rec{};
  // The page scan's records are narrower than the packet's 32-bit corners, so the values are
  // clamped after the clip has been applied.
  rec.left = ClampToShort(left), rec.top = ClampToShort(top);
  rec.right = ClampToShort(right), rec.bottom = ClampToShort(bottom);
  // Only the rectangle of the caller's record is filled in; TextOut then reads the flags that the
  // lookup leaves there. Nothing is registered on this path.
  if (area) {
    area->left = rec.left, area->top = rec.top, area->right = rec.right, area->bottom = rec.bottom;
    PSIGetAreaInfo(page->ScanInfo, area, dc, &page->PageData);
    return;
  }
  DDIJOBDATA* job = JobDataOf(dc);
  job->NothingRegistered = 0;
  const uint32_t fg = U32(p, offsetof(P, foreground)), bg = U32(p, offsetof(P, background_color));
  uint32_t black = 0, grey = 0, colour = 0;
  // Both colours are gathered into the same three marks. Transparent text arrives from
  // ReplayTextOut with its background set to its foreground, so an unused background colour adds
  // no mark of its own.
  ClassifyColour(fg, &black, &grey, &colour);
  ClassifyColour(bg, &black, &grey, &colour);
  // White text is marked grey whatever the classification answered.
  if ((fg & kRgb) == kRgb) grey = 1;
  if (job->PaletteTracking) AddPaletteColour(dc, fg), AddPaletteColour(dc, bg);
  rec.flags[kPSIBlack] = black;
  rec.flags[kPSIColour] = colour;
  rec.flags[kPSIGrey] = grey;
  rec.flags[kPSIBlackText] = BlackAndTransparent(p) ? 1 : 0;
  PSIRegisterObject(page->ScanInfo, &rec, dc, &page->PageData);
}

// Chooses the layers for the text. A single recording layer takes it whatever its colour; with
// both recording, the registered content of the area decides. Returns 1 when drawn or when there
// is nowhere to draw, 0 as soon as one pass fails.
int32_t DDIPage::TextOut(DeviceContext* dc, uint8_t* packet, const CVRECT* clip) {
  DDIJOBDATA* job = JobDataOf(dc);
  const bool has_black = Recording(true), has_colour = Recording(false);
  // A page without layers has nowhere to draw; that is no failure.
  if (!job || (!has_black && !has_colour)) return 1;
  bool to_black = has_black && !has_colour, white_out = false, to_colour = has_colour && !has_black;
  if (has_black && has_colour) {
    PSIOBJECT area{};
    RegisterTextArea(this, dc, packet, &area, clip);
    // With no colour or grey in the area, black alone is enough. Otherwise treatBlack 0 sends the
    // text to colour; any other value keeps black transparent text in the black layer. Red text
    // with treatBlack 1 goes to colour, and is first drawn white into the black layer if the area
    // holds black text.
    if (!area.flags[kPSIColour] && !area.flags[kPSIGrey]) to_black = true;
    else if (PageData.treatBlack == 0) to_colour = true;
    else if (BlackAndTransparent(packet)) to_black = true;
    else to_colour = true, white_out = area.flags[kPSIBlackText] != 0;
  }
  if (to_black && TextPass(this, dc, blackRecorder.record, job->BlackModel, packet, clip, false) <= 0) return 0;
  if (white_out && TextPass(this, dc, blackRecorder.record, job->BlackModel, packet, clip, true) <= 0) return 0;
  if (to_colour && TextPass(this, dc, colourRecorder.record, job->ColourModel, packet, clip, false) <= 0) return 0;
  return 1;
}

// The packet must have passed TextPacketFits, since its offsets and glyph count are used here
// unchecked.
int32_t ReplayTextOut(DeviceContext* dc, const uint8_t* packet, uint32_t size, const CLIPLIST* clip) {
  DDIJOBDATA* job = JobDataOf(dc);
  DDIPage* page = CurrentPageOf(dc);
  if (!job || !page || dc->lastError < 0) return 0;
  FlushDibStrips(dc);
  // The layout shift and the colours change a copy, never the spooler's
  // buffer.
  std::vector<uint8_t> copy(packet, packet + size);
  uint8_t* p = copy.data();
  if (!Opaque(p)) StoreField<uint32_t>(p + offsetof(P, background_color), U32(p, offsetof(P, foreground)));
  CVRECT rect{};
  const CVRECT* first = nullptr;
  // Only the first clip rectangle is used, and an empty one counts as none.
  if (GetClipRect(clip, 0, &rect) && rect.left < rect.right && rect.top < rect.bottom) first = &rect;
  // Clip, background and glyph positions must move by the same origin to stay aligned: with origin
  // (100, 200) a background of 10, 20, 50, 40 becomes 110, 220, 150, 240.
  if (dc->layoutMode == kPagesOnASheet) {
    const int32_t dx = dc->pageOriginX, dy = dc->pageOriginY;
    if (first) {
      rect.left = ClampToShort(rect.left + dx), rect.right = ClampToShort(rect.right + dx);
      rect.top = ClampToShort(rect.top + dy), rect.bottom = ClampToShort(rect.bottom + dy);
    }
    for (size_t corner = 0; corner < 2; ++corner) {
      AddTo(p, offsetof(P, background) + 8 * corner, dx);
      AddTo(p, offsetof(P, background) + 8 * corner + 4, dy);
    }
    const uint32_t glyphs = U32(p, offsetof(P, glyphs)), at = U32(p, offsetof(P, positions_offset));
    for (uint32_t i = 0; i < glyphs; ++i) AddTo(p, at + 8 * size_t{i}, dx), AddTo(p, at + 8 * size_t{i} + 4, dy);
  }
  int32_t result = 1;
  // The scan pass only registers the text and the drawing pass only draws it; both get the same
  // shifted copy and clip.
  if (job->ScanPass) RegisterTextArea(page, dc, p, nullptr, first);
  else result = page->TextOut(dc, p, first);
  if (dc->lastError < 0) {
    ReportJobError(dc, dc->lastError);
    return 0;
  }
  // The stored error makes later text replays on this context return at the check at the top.
  if (result == 0) {
    ReportJobError(dc, kGfxNotAvailable);
    dc->lastError = kGfxNotAvailable;
  }
  return result;
}

int32_t PlayTextOutPacket(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  if (!ps) return 0;
  const uint8_t* packet = ps->group.ReadPointer;
  // Checked before anything is consumed, so a refused packet leaves the group's read position
  // alone.
  if (!TextPacketFits(packet, PacketBytesLeft(ps->group))) {
    ReportJobError(dc, kGfxNoMemory);
    return 0;
  }
  const uint32_t size = U32(packet, offsetof(P, size));
  if (!ConsumePacket(dc, size)) return 0;
  std::unique_ptr<CLIPLIST> clip;
  // The clip is a packet of its own behind the text, so it can be read only after the text packet
  // has been consumed.
  if (U32(packet, offsetof(P, clip_follows)) && !ReadClipPacket(dc, &clip)) return 0;
  ReplayTextOut(dc, packet, size, clip.get());
  return 1;
}
