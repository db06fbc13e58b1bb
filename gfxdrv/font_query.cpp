// The font query of the kernel module: the printer's own faces, listed
// once per job from the printer's device context.
#include "gfxdrv/font_query.h"

#include <iterator>
#include <memory>

#include "comsvc/cs_string.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/packet_group.h"
#include "gfxdrv/packet_readers.h"
#include "gfxdrv/playback_state.h"
#include "kernel/km_packets.h"
#include "platform/ui/gdi.h"
#include "platform/ui/print_dc.h"

namespace {

constexpr size_t kFaceChars = 32;

// The face in a fixed field: up to its terminator, at most the field.
std::u16string FaceIn(const uint8_t* field, size_t chars) {
  std::u16string face;
  for (size_t i = 0; i < chars; ++i) {
    const auto c = LoadField<char16_t>(field + 2 * i);
    if (c == 0) break;
    face.push_back(c);
  }
  return face;
}

// GDI hands its callback one pointer-sized value, so the table and its limit travel together.
struct Copying {
  DeviceFontTable* table;
  size_t room;
};

// Counts one face. Both callbacks answer 1 because GDI stops enumerating at the first zero.
int CountFace(const ui::LOGFONTW*, const ui::TEXTMETRICW*, ui::DWORD, ui::LPARAM data) {
  ++*reinterpret_cast<uint32_t*>(data);
  return 1;
}

int CopyFace(const ui::LOGFONTW* font, const ui::TEXTMETRICW*, ui::DWORD, ui::LPARAM data) {
  auto* into = reinterpret_cast<Copying*>(data);
  // The limit is what the first pass counted: after a count of 3, a fourth face is skipped while
  // the enumeration runs on.
  if (into->table->faces.size() < into->room)
    into->table->faces.push_back(FaceIn(reinterpret_cast<const uint8_t*>(font->lfFaceName), kFaceChars - 1));
  return 1;
}

DeviceFontTable* TableOf(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  return ps ? static_cast<DeviceFontTable*>(ps->DeviceFonts) : nullptr;
}

}  // namespace

// Enumerates twice, first to count and then to copy, so that the table is bounded. A null table
// asks for the count alone. The result is the first pass's count, not the number of faces copied.
uint32_t EnumerateDeviceFonts(ui::HDC hdc, DeviceFontTable* table) {
  uint32_t count = 0;
  ui::EnumFontsW(hdc, nullptr, &CountFace, reinterpret_cast<ui::LPARAM>(&count));
  if (count == 0 || !table) return count;
  Copying copying{table, count};
  ui::EnumFontsW(hdc, nullptr, &CopyFace, reinterpret_cast<ui::LPARAM>(&copying));
  return count;
}

void BuildDeviceFontTable(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  // A table already built is kept; it has to be freed before it can be rebuilt.
  if (!ps || ps->DeviceFonts) return;
  const std::u16string printer = FaceIn(reinterpret_cast<const uint8_t*>(dc->printerName), std::size(dc->printerName));
  ui::HDC hdc = ui::CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!hdc) return;
  auto table = std::make_unique<DeviceFontTable>();
  // Ownership passes to the playback state here and ends in FreeDeviceFonts; an empty table is
  // dropped with the unique_ptr instead.
  if (EnumerateDeviceFonts(hdc, table.get()) > 0) ps->DeviceFonts = table.release();
  ui::DeleteDC(hdc);
}

void FreeDeviceFonts(PLAYBACKSTATE* ps) {
  // The cast gives delete the real type, so the face strings are destroyed too.
  delete static_cast<DeviceFontTable*>(ps->DeviceFonts);
  ps->DeviceFonts = nullptr;
}

int32_t PlayFontQueryPacket(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  if (!ps || PacketBytesLeft(ps->group) < sizeof(KM_FONTQUERY_PACKET)) return 0;
  // Taken before the read, while it points at the packet whose size was just checked.
  const uint8_t* packet = ps->group.ReadPointer;
  if (ReadPacketBytes(dc, sizeof(KM_FONTQUERY_PACKET)) < 0) return 0;
  if (!TableOf(dc)) BuildDeviceFontTable(dc);
  const DeviceFontTable* table = TableOf(dc);
  if (!table) return 0;
  // At most the packet's 32 characters are compared.
  const std::u16string face = FaceIn(packet + offsetof(KM_FONTQUERY_PACKET, family_name), kFaceChars);
  for (const std::u16string& known : table->faces)
    if (CSiStrcmpi(face.c_str(), known.c_str()) == 0) return 1;
  return 0;
}
