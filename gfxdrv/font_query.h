#pragma once
// Whether a face is one of the printer's own fonts: the kernel module asks
// with a font-query packet and takes the write's result as the answer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/types.h"

struct DeviceContext;
struct PLAYBACKSTATE;

// The job's device fonts: the faces the printer's device context
// enumerates, each at most 31 characters.
struct DeviceFontTable {
  std::vector<std::u16string> faces;
};

// 1 when the face named by the packet at the read position is a device
// font (letter case aside), else 0: also for a short packet or when no
// table can be built.
int32_t PlayFontQueryPacket(DeviceContext* dc);
// Builds the job's table when it has none; a printer without fonts (or one
// the spooler does not know) leaves it absent, so the next query tries again.
void BuildDeviceFontTable(DeviceContext* dc);
// The faces a device context enumerates; their number.
uint32_t EnumerateDeviceFonts(ui::HDC dc, DeviceFontTable* table);
// Frees the job's table.
void FreeDeviceFonts(PLAYBACKSTATE* ps);
