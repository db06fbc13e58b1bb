/*
 * Converts between the driver's device mode and the flat record that the property sheet edits,
 * member by member in both directions. DevModeToSettings builds its record from scratch, while
 * SettingsToDevMode overwrites parts of an existing device mode and stamps its sizes and
 * signatures. Between the two calls the caller has to fill in DeviceName, since the way back
 * copies it even when it is empty. Text goes through CopyText at byte offsets, numbers by plain
 * assignment.
 */
#include "propui/sheet_settings.h"

#include <cstring>

namespace {

// Copies a text of at most room - 1 UTF-16 units and a terminator between
// two fields of `room` units, through bytes (the settings record is packed).
void CopyText(void* dst, const void* src, size_t room) {
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  size_t n = 0;
  // Stopping at room - 1 leaves space for the terminator even if the source has none: a full field
  // of 32 units gives n = 31, so 62 bytes are copied and 2 zeroed. memcpy reads each unit because
  // s may be unaligned.
  for (char16_t c; n + 1 < room; ++n) {
    std::memcpy(&c, s + 2 * n, 2);
    if (!c) break;
  }
  std::memcpy(d, s, 2 * n);
  // Clears the whole tail, so no earlier text stays behind a shorter one: "A4" in 32 units copies
  // 4 bytes and zeroes 60.
  std::memset(d + 2 * n, 0, 2 * (room - n));
}

// Reaches a field as bytes, without forming a char16_t pointer into a packed record. Callers apply
// DEVMODEW offsets to a DRIVERDEVMODE, which holds only while dmPublic is its first member.
template <class T>
uint8_t* At(T* record, size_t offset) {
  return reinterpret_cast<uint8_t*>(record) + offset;
}
template <class T>
const uint8_t* At(const T* record, size_t offset) {
  return reinterpret_cast<const uint8_t*>(record) + offset;
}

}  // namespace

// A null argument leaves `out` untouched. The public part is read without a look at dmSize, so
// `in` must point to a complete DRIVERDEVMODE.
void DevModeToSettings(SHEETSETTINGS* out, const DRIVERDEVMODE* in) {
  if (!out || !in) return;
  // Empties the names, the reserved fields and the unused bytes, which no line below sets.
  std::memset(out, 0, sizeof *out);
  const DEVMODEW& p = in->dmPublic;
  out->SpecVersion = p.dmSpecVersion;
  out->DriverVersion = p.dmDriverVersion;
  out->HeaderSize = kSettingsHeaderSize;
  out->RestSize = kSettingsRestSize;
  out->Fields = p.dmFields;
  out->Orientation = p.dmOrientation;
  out->PaperSize = p.dmPaperSize;
  out->PaperLength = p.dmPaperLength;
  out->PaperWidth = p.dmPaperWidth;
  out->Scale = p.dmScale;
  out->Copies = p.dmCopies;
  // Comes from the private field, not from dmDefaultSource. The cast carries the sign: 0xFFFF
  // becomes -1, and SettingsToDevMode turns that back into 0xFFFF.
  out->PaperSource = int16_t(in->PaperSource);
  out->PrintQuality = p.dmPrintQuality;
  out->Color = p.dmColor;
  out->Duplex = p.dmDuplex;
  out->YResolution = p.dmYResolution;
  out->TTOption = p.dmTTOption;
  out->Collate = p.dmCollate;
  CopyText(At(out, offsetof(SHEETSETTINGS, FormName)), At(in, offsetof(DEVMODEW, dmFormName)), 32);
  out->LogPixels = p.dmLogPixels;
  out->BitsPerPel = p.dmBitsPerPel;
  out->PelsWidth = p.dmPelsWidth;
  out->PelsHeight = p.dmPelsHeight;
  out->DisplayFlags = p.dmDisplayFlags;
  out->DisplayFrequency = p.dmDisplayFrequency;
  out->ICMMethod = p.dmICMMethod;
  out->ICMIntent = p.dmICMIntent;
  out->MediaType = p.dmMediaType;
  out->DitherType = p.dmDitherType;

  out->QualityIndex = in->QualityIndex;
  out->MediaCode = in->MediaCode;
  out->Choice9080 = in->Choice9080;
  out->Flag9084 = in->Flag9084;
  out->Flag9440 = in->Flag9440;
  out->PaperHeightCustom = in->PaperHeight;
  out->PaperWidthCustom = in->PaperWidth;
  out->Units = in->Units;
  out->Choice10020 = in->Choice10020;
  out->Level10024 = in->Level10024;
  out->PrintModeCode = in->PrintModeCode;
  out->ScaleFactor = in->ScaleFactor;
  out->PagesPerSheet = in->PagesPerSheet;
  out->OutputPaperSize = in->OutputPaperSize;
  out->Flag9441 = in->Flag9441;
  out->Flag9442 = in->Flag9442;
  out->XResolutionCopy = in->XResolution;
  out->YResolutionCopy = in->YResolution;
  out->OptionBits = in->OptionBits;
  out->Choice9550 = in->Choice9550;
  out->ProgramNumber = in->ProgramNumber;
  out->Flag9556 = in->Flag9556;
  out->HighResFlag = in->HighResFlag;
}

void SettingsToDevMode(const SHEETSETTINGS* in, DRIVERDEVMODE* out) {
  if (!in || !out) return;
  DEVMODEW& p = out->dmPublic;
  CopyText(At(out, offsetof(DEVMODEW, dmDeviceName)), At(in, offsetof(SHEETSETTINGS, DeviceName)), 32);
  p.dmSpecVersion = in->SpecVersion;
  p.dmDriverVersion = in->DriverVersion;
  // Both sizes are the device mode's own constants; HeaderSize and RestSize describe the settings
  // record and are not read here.
  p.dmSize = kDevModePublicSize;
  p.dmDriverExtra = kDevModePrivateSize;
  p.dmFields = in->Fields;
  // These casts keep the low 16 bits, so 70000 would arrive as 4464; the widened members must stay
  // within the 16-bit range.
  p.dmOrientation = int16_t(in->Orientation);
  p.dmPaperSize = int16_t(in->PaperSize);
  p.dmPaperLength = int16_t(in->PaperLength);
  p.dmPaperWidth = int16_t(in->PaperWidth);
  p.dmScale = int16_t(in->Scale);
  p.dmCopies = int16_t(in->Copies);
  p.dmDefaultSource = 0;
  out->PaperSource = uint16_t(in->PaperSource);
  p.dmPrintQuality = int16_t(in->PrintQuality);
  p.dmColor = int16_t(in->Color);
  p.dmDuplex = int16_t(in->Duplex);
  p.dmYResolution = int16_t(in->YResolution);
  p.dmTTOption = int16_t(in->TTOption);
  p.dmCollate = int16_t(in->Collate);
  CopyText(At(out, offsetof(DEVMODEW, dmFormName)), At(in, offsetof(SHEETSETTINGS, FormName)), 32);
  p.dmLogPixels = in->LogPixels;
  p.dmBitsPerPel = in->BitsPerPel;
  p.dmPelsWidth = in->PelsWidth;
  p.dmPelsHeight = in->PelsHeight;
  p.dmDisplayFlags = in->DisplayFlags;
  p.dmDisplayFrequency = in->DisplayFrequency;
  p.dmICMMethod = in->ICMMethod;
  p.dmICMIntent = in->ICMIntent;
  p.dmMediaType = in->MediaType;
  p.dmDitherType = in->DitherType;
  out->PrivSignatureHead = kDevModeSignature;
  out->PrivSignatureTail = kDevModeSignature;

  out->QualityIndex = in->QualityIndex;
  out->MediaCode = in->MediaCode;
  out->Choice9080 = in->Choice9080;
  out->Flag9084 = in->Flag9084;
  out->Flag9440 = in->Flag9440;
  // One value sets both the paper and the printable size. The way in reads only PaperHeight and
  // PaperWidth, so a printable size that differed from the paper is not carried through.
  out->PaperHeight = out->PrintableHeight = in->PaperHeightCustom;
  out->PaperWidth = out->PrintableWidth = in->PaperWidthCustom;
  out->Units = in->Units;
  out->Choice10020 = in->Choice10020;
  out->Level10024 = in->Level10024;
  out->PrintModeCode = in->PrintModeCode;
  out->ScaleFactor = in->ScaleFactor;
  out->PagesPerSheet = in->PagesPerSheet;
  out->OutputPaperSize = in->OutputPaperSize;
  out->Flag9441 = in->Flag9441;
  out->Flag9442 = in->Flag9442;
  out->XResolution = in->XResolutionCopy;
  out->YResolution = in->YResolutionCopy;
  out->OptionBits = in->OptionBits;
  out->Choice9550 = in->Choice9550;
  out->ProgramNumber = in->ProgramNumber;
  out->Flag9556 = in->Flag9556;
  out->HighResFlag = in->HighResFlag;
}
