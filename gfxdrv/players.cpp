// The players of the drawing packets and the brush packet.
#include "gfxdrv/players.h"

#include <memory>
#include <new>

#include "engine/common/list.h"
#include "engine/dev_cont.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/mapddi.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/packet_group.h"
#include "gfxdrv/packet_readers.h"
#include "gfxdrv/text_players.h"

namespace {

// The main packet at the read position, taken whole: its fields stay
// readable while the group plays.
const uint8_t* TakeMain(DeviceContext* dc, uint32_t size) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  if (!ps) return nullptr;
  // The pointer is taken before ConsumePacket moves the read position on, so p keeps the start of
  // the main packet while the sub-packet readers carry on behind it.
  const uint8_t* p = ps->group.ReadPointer;
  if (PacketBytesLeft(ps->group) < size) {
    ReportJobError(dc, kGfxNoMemory);
    return nullptr;
  }
  return ConsumePacket(dc, size) ? p : nullptr;
}

uint32_t U32(const uint8_t* p, size_t at) { return LoadField<uint32_t>(p + at); }

// Turns a presence flag and a field into a pointer the mapping can test. A zero flag answers null
// and leaves *into unset; any other value copies the field into the caller's variable, which
// therefore has to live until the mapping returns.
template <class T>
const T* Optional(const uint8_t* p, size_t flag_at, size_t at, T* into) {
  if (!U32(p, flag_at)) return nullptr;
  *into = LoadField<T>(p + at);
  return into;
}

// A brush reference of a drawing packet: kind 1 a solid colour, kind 4 the
// job's brush of that id, anything else no brush.
struct BrushRef {
  // record and penColour may point at this member, so a resolved BrushRef must not be copied or
  // moved and has to outlive the mapping call.
  BRUSHRECORD solid{};
  const BRUSHRECORD* record = nullptr;
  const uint32_t* penColour = nullptr;
  // False for an id with no usable record.
  bool Resolve(DeviceContext* dc, uint32_t kind, uint32_t value) {
    if (kind == KM_BRUSH_SOLID) {
      solid.kind = kBrushSolid, solid.solidColour = value;
      record = &solid, penColour = &solid.solidColour;
      return true;
    }
    // No brush is a valid answer: both pointers stay null and the packet still plays.
    if (kind != KM_BRUSH_REALIZED) return true;
    PLAYBACKSTATE* ps = PlaybackStateOf(dc);
    // The id is the low 16 bits of the value: 0x00010002 looks up id 2.
    auto* found = ps && ps->Brushes ? static_cast<BRUSHRECORD*>(ps->Brushes->Peek(uint16_t(value & 0xFFFF))) : nullptr;
    // Kind 0 marks an id whose brush could not be read or was skipped; the drawing that names it
    // fails instead of painting with an empty record.
    if (!found || found->kind == 0) return false;
    record = found, penColour = &found->solidColour;
    return true;
  }
};

// Holds what was decoded from a group's sub-packets for the length of one player. The mapping
// borrows raw pointers through get(), and an early return releases whatever had been read so far.
struct SubPackets {
  std::unique_ptr<CLIPLIST> clip;
  std::unique_ptr<CLIPLINESLIST> lines;
  OwnedBitmapDesc mask, source;
  LineAttrs attrs;
  // attrs is held by value and has no empty state, so this flag decides whether the mapping gets
  // its address or null.
  bool hasAttrs = false;
};

// Takes over the record in both outcomes: the list holds it when AddTail answers 0, otherwise it
// is freed here. A caller must not use or free it after the call.
bool AppendBrush(DeviceContext* dc, BRUSHRECORD* record) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  if (!ps || !ps->Brushes || ps->Brushes->AddTail(record) != 0) {
    FreeBrushRecord(record);
    ReportJobError(dc, kGfxNoMemory);
    return false;
  }
  return true;
}

}  // namespace

int32_t PlayDrawingGroup(DeviceContext* dc, uint32_t type) {
  switch (type) {
    case KM_BITBLT: return PlayBitBltPacket(dc);
    case KM_STROKEANDFILLPATH:
      // Set before the player runs, so the flag is already in force while the path is read and
      // mapped. KM_STROKEPATH leaves it as it stands.
      dc->closeFigures = 1;
      return PlayStrokeAndFillPathPacket(dc);
    case KM_STROKEPATH: return PlayStrokePathPacket(dc);
    case KM_FILLPATH:
      dc->closeFigures = 1;
      return PlayFillPathPacket(dc);
    case KM_BRUSH: return PlayBrushPacket(dc);
    case KM_STRETCHBLT: return PlayStretchBltPacket(dc);
    case KM_PAINT: return PlayPaintPacket(dc);
    case KM_LINETO: return PlayLineToPacket(dc);
    case KM_COPYBITS: return PlayCopyBitsPacket(dc);
    case KM_TEXTOUT: return PlayTextOutPacket(dc);
    default: return 1;
  }
}

int32_t PlayBitBltPacket(DeviceContext* dc) {
  const uint8_t* p = TakeMain(dc, sizeof(KM_BITBLT_PACKET));
  if (!p) return 0;
  SubPackets s;
  // The readers share one read position, so these calls must follow the order of the sub-packets
  // in the group: clip, mask, source. A flag of zero means no such sub-packet follows, and calling
  // its reader anyway would take the next one's bytes.
  if (U32(p, offsetof(KM_BITBLT_PACKET, clip_present)) && !ReadClipPacket(dc, &s.clip)) return 0;
  if (U32(p, offsetof(KM_BITBLT_PACKET, mask_present)) && !ReadBitmapPacket(dc, false, &s.mask)) return 0;
  if (U32(p, offsetof(KM_BITBLT_PACKET, source_present)) && !ReadBitmapPacket(dc, false, &s.source)) return 0;
  BrushRef brush;
  if (!brush.Resolve(dc, U32(p, offsetof(KM_BITBLT_PACKET, brush_kind)), U32(p, offsetof(KM_BITBLT_PACKET, brush_value))))
    return 0;
  // These get a value only when their flag is set; otherwise the mapping receives null and they go
  // unread.
  KM_RECT dest;
  KM_POINT src, mask, origin;
  return MapBitBlt(dc, s.source.get(), s.mask.get(), s.clip.get(),
                   Optional(p, offsetof(KM_BITBLT_PACKET, target_present), offsetof(KM_BITBLT_PACKET, target), &dest),
                   Optional(p, offsetof(KM_BITBLT_PACKET, source_point_present),
                            offsetof(KM_BITBLT_PACKET, source_point), &src),
                   Optional(p, offsetof(KM_BITBLT_PACKET, mask_point_present), offsetof(KM_BITBLT_PACKET, mask_point),
                            &mask),
                   brush.record,
                   Optional(p, offsetof(KM_BITBLT_PACKET, brush_origin_present),
                            offsetof(KM_BITBLT_PACKET, brush_origin), &origin),
                   U32(p, offsetof(KM_BITBLT_PACKET, rop4)), U32(p, offsetof(KM_BITBLT_PACKET, converted_source)));
}

int32_t PlayStretchBltPacket(DeviceContext* dc) {
  const uint8_t* p = TakeMain(dc, sizeof(KM_STRETCHBLT_PACKET));
  if (!p) return 0;
  SubPackets s;
  if (U32(p, offsetof(KM_STRETCHBLT_PACKET, clip_present)) && !ReadClipPacket(dc, &s.clip)) return 0;
  if (U32(p, offsetof(KM_STRETCHBLT_PACKET, mask_present)) && !ReadBitmapPacket(dc, false, &s.mask)) return 0;
  if (U32(p, offsetof(KM_STRETCHBLT_PACKET, source_present)) && !ReadBitmapPacket(dc, false, &s.source)) return 0;
  KM_RECT dest, from;
  KM_POINT halftone, mask;
  // Unlike the optional fields below, this one is passed as a pointer straight into the group's
  // bytes and not as a copy, so it is good only while those bytes stay in place.
  const void* adjustment = U32(p, offsetof(KM_STRETCHBLT_PACKET, color_adjustment_present))
                               ? p + offsetof(KM_STRETCHBLT_PACKET, color_adjustment)
                               : nullptr;
  return MapStretchBlt(
      dc, s.source.get(), s.mask.get(), s.clip.get(), adjustment,
      Optional(p, offsetof(KM_STRETCHBLT_PACKET, halftone_origin_present),
               offsetof(KM_STRETCHBLT_PACKET, halftone_origin), &halftone),
      Optional(p, offsetof(KM_STRETCHBLT_PACKET, target_present), offsetof(KM_STRETCHBLT_PACKET, target), &dest),
      Optional(p, offsetof(KM_STRETCHBLT_PACKET, source_rect_present), offsetof(KM_STRETCHBLT_PACKET, source_rect),
               &from),
      Optional(p, offsetof(KM_STRETCHBLT_PACKET, mask_point_present), offsetof(KM_STRETCHBLT_PACKET, mask_point),
               &mask),
      U32(p, offsetof(KM_STRETCHBLT_PACKET, mode)));
}

int32_t PlayCopyBitsPacket(DeviceContext* dc) {
  const uint8_t* p = TakeMain(dc, sizeof(KM_COPYBITS_PACKET));
  if (!p) return 0;
  SubPackets s;
  if (U32(p, offsetof(KM_COPYBITS_PACKET, clip_present)) && !ReadClipPacket(dc, &s.clip)) return 0;
  // The source is read without testing a flag: a bitmap must follow, and a group without a
  // readable one is not played.
  if (!ReadBitmapPacket(dc, false, &s.source)) return 0;
  KM_RECT dest;
  KM_POINT src;
  return MapCopyBits(
      dc, s.source.get(), s.clip.get(),
      Optional(p, offsetof(KM_COPYBITS_PACKET, target_present), offsetof(KM_COPYBITS_PACKET, target), &dest),
      Optional(p, offsetof(KM_COPYBITS_PACKET, source_point_present), offsetof(KM_COPYBITS_PACKET, source_point),
               &src));
}

int32_t PlayPaintPacket(DeviceContext* dc) {
  const uint8_t* p = TakeMain(dc, sizeof(KM_PAINT_PACKET));
  if (!p) return 0;
  SubPackets s;
  if (U32(p, offsetof(KM_PAINT_PACKET, clip_present)) && !ReadClipPacket(dc, &s.clip)) return 0;
  BrushRef brush;
  if (!brush.Resolve(dc, U32(p, offsetof(KM_PAINT_PACKET, brush_kind)), U32(p, offsetof(KM_PAINT_PACKET, brush_value))))
    return 0;
  KM_POINT origin;
  return MapPaint(dc, s.clip.get(), brush.record,
                  Optional(p, offsetof(KM_PAINT_PACKET, brush_origin_present), offsetof(KM_PAINT_PACKET, brush_origin),
                           &origin),
                  U32(p, offsetof(KM_PAINT_PACKET, mix)));
}

int32_t PlayLineToPacket(DeviceContext* dc) {
  const uint8_t* p = TakeMain(dc, sizeof(KM_LINETO_PACKET));
  if (!p) return 0;
  SubPackets s;
  if (U32(p, offsetof(KM_LINETO_PACKET, clip_present)) && !ReadClipPacket(dc, &s.clip)) return 0;
  BrushRef brush;
  if (!brush.Resolve(dc, U32(p, offsetof(KM_LINETO_PACKET, brush_kind)), U32(p, offsetof(KM_LINETO_PACKET, brush_value))))
    return 0;
  KM_RECT bounds;
  // Coordinates are signed, so they bypass U32: the bytes FF FF FF FF must arrive as -1, not
  // 4294967295.
  const auto at = [&](size_t offset) { return LoadField<int32_t>(p + offset); };
  return MapLineTo(dc, s.clip.get(), brush.penColour, at(offsetof(KM_LINETO_PACKET, x1)),
                   at(offsetof(KM_LINETO_PACKET, y1)), at(offsetof(KM_LINETO_PACKET, x2)),
                   at(offsetof(KM_LINETO_PACKET, y2)),
                   Optional(p, offsetof(KM_LINETO_PACKET, bounds_present), offsetof(KM_LINETO_PACKET, bounds), &bounds),
                   U32(p, offsetof(KM_LINETO_PACKET, mix)));
}

int32_t PlayFillPathPacket(DeviceContext* dc) {
  const uint8_t* p = TakeMain(dc, sizeof(KM_FILLPATH_PACKET));
  if (!p) return 0;
  SubPackets s;
  // The path comes ahead of the clip in the group; swapping the two reads would decode one as the
  // other.
  if (U32(p, offsetof(KM_FILLPATH_PACKET, path_present)) && !ReadClipLinesPacket(dc, &s.lines)) return 0;
  if (U32(p, offsetof(KM_FILLPATH_PACKET, clip_present)) && !ReadClipPacket(dc, &s.clip)) return 0;
  BrushRef brush;
  if (!brush.Resolve(dc, U32(p, offsetof(KM_FILLPATH_PACKET, brush_kind)),
                     U32(p, offsetof(KM_FILLPATH_PACKET, brush_value))))
    return 0;
  KM_POINT origin;
  return MapFillPath(dc, s.lines.get(), s.clip.get(), brush.record,
                     Optional(p, offsetof(KM_FILLPATH_PACKET, brush_origin_present),
                              offsetof(KM_FILLPATH_PACKET, brush_origin), &origin),
                     U32(p, offsetof(KM_FILLPATH_PACKET, mix)), U32(p, offsetof(KM_FILLPATH_PACKET, fill_options)));
}

int32_t PlayStrokePathPacket(DeviceContext* dc) {
  const uint8_t* p = TakeMain(dc, sizeof(KM_STROKEPATH_PACKET));
  if (!p) return 0;
  SubPackets s;
  // Line attributes lead the sub-packets, then the path, then the clip, and the reads below keep
  // that order.
  if (U32(p, offsetof(KM_STROKEPATH_PACKET, line_attrs_present))) {
    if (!ReadLineAttrs(dc, &s.attrs)) return 0;
    s.hasAttrs = true;
  }
  if (U32(p, offsetof(KM_STROKEPATH_PACKET, path_present)) && !ReadClipLinesPacket(dc, &s.lines)) return 0;
  if (U32(p, offsetof(KM_STROKEPATH_PACKET, clip_present)) && !ReadClipPacket(dc, &s.clip)) return 0;
  BrushRef brush;
  if (!brush.Resolve(dc, U32(p, offsetof(KM_STROKEPATH_PACKET, brush_kind)),
                     U32(p, offsetof(KM_STROKEPATH_PACKET, brush_value))))
    return 0;
  KM_POINT origin;
  return MapStrokePath(dc, s.lines.get(), s.clip.get(), brush.penColour,
                       Optional(p, offsetof(KM_STROKEPATH_PACKET, brush_origin_present),
                                offsetof(KM_STROKEPATH_PACKET, brush_origin), &origin),
                       s.hasAttrs ? &s.attrs : nullptr, U32(p, offsetof(KM_STROKEPATH_PACKET, mix)));
}

int32_t PlayStrokeAndFillPathPacket(DeviceContext* dc) {
  using P = KM_STROKEANDFILLPATH_PACKET;
  const uint8_t* p = TakeMain(dc, sizeof(P));
  if (!p) return 0;
  SubPackets s;
  if (U32(p, offsetof(P, line_attrs_present))) {
    if (!ReadLineAttrs(dc, &s.attrs)) return 0;
    s.hasAttrs = true;
  }
  if (U32(p, offsetof(P, path_present)) && !ReadClipLinesPacket(dc, &s.lines)) return 0;
  if (U32(p, offsetof(P, clip_present)) && !ReadClipPacket(dc, &s.clip)) return 0;
  // Two BrushRefs are needed because each keeps its solid colour inside itself; with one shared,
  // the fill's colour would replace the stroke's before the mapping ran.
  BrushRef stroke, fill;
  if (!stroke.Resolve(dc, U32(p, offsetof(P, stroke_brush_kind)), U32(p, offsetof(P, stroke_brush_value))) ||
      !fill.Resolve(dc, U32(p, offsetof(P, fill_brush_kind)), U32(p, offsetof(P, fill_brush_value))))
    return 0;
  KM_POINT origin;
  return MapStrokeAndFillPath(dc, s.lines.get(), s.clip.get(), stroke.penColour, s.hasAttrs ? &s.attrs : nullptr,
                              fill.record,
                              Optional(p, offsetof(P, brush_origin_present), offsetof(P, brush_origin), &origin),
                              U32(p, offsetof(P, fill_mix)), U32(p, offsetof(P, fill_options)));
}

// Once the playback state is known, each way out makes an attempt to append one record, because
// drawings look brushes up by id and a gap would shift the later ones.
int32_t PlayBrushPacket(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  if (!ps) return 0;
  const uint8_t* p = ps->group.ReadPointer;
  if (PacketType(ps->group) != KM_BRUSH || PacketBytesLeft(ps->group) < sizeof(KM_BRUSH_PACKET)) {
    ReportJobError(dc, kGfxNoMemory);
    SkipBrushPacket(dc);
    return 0;
  }
  if (!ConsumePacket(dc, sizeof(KM_BRUSH_PACKET))) {
    SkipBrushPacket(dc);
    return 0;
  }
  auto* record = new (std::nothrow) BRUSHRECORD{};
  if (!record) {
    ReportJobError(dc, kGfxNoMemory);
    SkipBrushPacket(dc);
    return 0;
  }
  const uint32_t hatch = U32(p, offsetof(KM_BRUSH_PACKET, hatch));
  // Hatch values 0 to 5 need no pattern bitmap; from 6 up one follows. So 5 goes straight to the
  // mask test and 6 calls ReadBitmapPacket first.
  const uint32_t kind = hatch < 6 ? kBrushHatched : kBrushPattern;
  OwnedBitmapDesc pattern, mask;
  bool read = true;
  if (kind == kBrushPattern) read = ReadBitmapPacket(dc, true, &pattern) != 0;
  // A failed pattern rules out reading the mask, whose place in the group is then unknown. Here
  // the flag must equal 1, where the drawing players accept any value but zero.
  if (read && U32(p, offsetof(KM_BRUSH_PACKET, mask_present)) == 1) read = ReadBitmapPacket(dc, true, &mask) != 0;
  // The record is filled once all reads have succeeded, so a half-read brush cannot leave a kind
  // that Resolve would accept.
  if (read) {
    record->kind = kind;
    record->hatchStyle = hatch;
    record->foreground = U32(p, offsetof(KM_BRUSH_PACKET, color0));
    record->background = U32(p, offsetof(KM_BRUSH_PACKET, color1));
    // A pattern that carries its own two colours overrides color0 and color1. This has to come
    // before release(), which empties pattern.
    if (pattern && pattern->format == 1 && pattern->paletteCount >= 2)
      record->foreground = pattern->palette[0], record->background = pattern->palette[1];
    record->pattern = pattern.release();
    record->mask = mask.release();
  }
  // A brush that cannot be read keeps its id with a record of kind 0.
  return AppendBrush(dc, record) && read ? 1 : 0;
}

void SkipBrushPacket(DeviceContext* dc) {
  // The value-initialised record has kind 0, the kind Resolve refuses. No packet bytes are
  // consumed.
  if (auto* record = new (std::nothrow) BRUSHRECORD{}) AppendBrush(dc, record);
}
