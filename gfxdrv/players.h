#pragma once
// The players of the drawing and brush packets: each reads its packet and
// sub-packets at the group's read position, calls the mapping once and
// answers 1, or 0 when the group cannot be played.
#include <cstdint>

struct DeviceContext;

// Plays a group of a drawing, brush or text packet by its type (paths
// that fill close their figures); 1 for any other type.
int32_t PlayDrawingGroup(DeviceContext* dc, uint32_t type);

int32_t PlayBitBltPacket(DeviceContext* dc);
int32_t PlayStretchBltPacket(DeviceContext* dc);
int32_t PlayCopyBitsPacket(DeviceContext* dc);
int32_t PlayPaintPacket(DeviceContext* dc);
int32_t PlayLineToPacket(DeviceContext* dc);
int32_t PlayFillPathPacket(DeviceContext* dc);
int32_t PlayStrokePathPacket(DeviceContext* dc);
int32_t PlayStrokeAndFillPathPacket(DeviceContext* dc);
// Appends the job's next brush record. Brush ids count every brush group
// the job receives, so one that cannot be played (or is suppressed) still
// takes its id, with a record that no drawing can use.
int32_t PlayBrushPacket(DeviceContext* dc);
void SkipBrushPacket(DeviceContext* dc);
