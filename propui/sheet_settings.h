/*
 * Fixes the byte layout of the settings record and declares the two conversions that fill it and
 * write it back. The expected order is DevModeToSettings, then the caller's names and the user's
 * changes, then SettingsToDevMode into a device mode that already exists. Packing and the
 * assertions below hold each member at its offset, so a change of layout stops the build instead
 * of shifting data.
 */
#pragma once
// The property sheet's working copy of a device mode: every public 16-bit
// field widened to 32 bits, the printer and port names, and the private
// fields the user can change. A fixed little-endian record of 1,608 bytes.
#include <cstddef>
#include <cstdint>

#include "engine/common/devmode.h"

// The bytes before PrinterName, which starts at offset 238; with kSettingsRestSize this makes up
// the whole record, 238 + 1370 = 1608.
inline constexpr uint16_t kSettingsHeaderSize = 238;
inline constexpr uint16_t kSettingsRestSize = 1370;

#pragma pack(push, 1)
// Order and width of the members are the format. Without the packing, BitsPerPel would move from
// 194 to 196 and push the members after it along. Read and write the members by name or copy them
// as bytes; an ordinary uint32_t pointer to one of them may be misaligned.
struct SHEETSETTINGS {
  // Empty after DevModeToSettings, yet copied back by SettingsToDevMode: left unfilled, it blanks
  // the device mode's own name.
  char16_t DeviceName[32];
  uint16_t SpecVersion;
  uint16_t DriverVersion;
  uint16_t HeaderSize;  // kSettingsHeaderSize
  uint16_t RestSize;    // kSettingsRestSize
  // Copied bit for bit both ways. Neither conversion sets or clears a bit when a member changes,
  // so whoever edits a member has to keep its bit in step.
  uint32_t Fields;
  // From here to Collate the values are sign-extended from 16 bits, and cut back to 16 on the way
  // out.
  int32_t Orientation;
  int32_t PaperSize;
  int32_t PaperLength;
  int32_t PaperWidth;
  int32_t Scale;
  int32_t Copies;
  int32_t PaperSource;  // the bin number (the private PaperSource)
  int32_t PrintQuality;
  int32_t Color;
  int32_t Duplex;
  int32_t YResolution;
  int32_t TTOption;
  int32_t Collate;
  char16_t FormName[32];
  uint16_t LogPixels;
  uint32_t BitsPerPel;  // at 194: unaligned
  uint32_t PelsWidth;
  uint32_t PelsHeight;
  uint32_t DisplayFlags;
  uint32_t DisplayFrequency;
  uint32_t ICMMethod;
  uint32_t ICMIntent;
  uint32_t MediaType;
  uint32_t DitherType;
  // Zeroed on the way in and not written back, so the device mode keeps its own reserved values.
  uint32_t Reserved1;
  uint32_t Reserved2;
  // Takes 520 bytes, from 238 to 758, and PortName the next 256, up to 1014. SettingsToDevMode
  // copies neither of them.
  char16_t PrinterName[260];
  char16_t PortName[128];
  uint16_t QualityIndex;
  uint16_t MediaCode;
  uint16_t Choice9080;
  uint16_t Flag9084;
  // The number in each Unused name is the offset where the gap starts: Flag9084 ends at 1020 + 2 =
  // 1022, and the gap brings Flag9440 to 1024.
  uint8_t Unused1022[2];
  uint32_t Flag9440;
  // A height of 11 inches is stored as 3300.
  uint16_t PaperHeightCustom;  // PaperHeight, 1/300 inch
  uint16_t PaperWidthCustom;   // PaperWidth, 1/300 inch
  uint16_t Units;
  uint8_t Unused1034[2];
  uint32_t Choice10020;
  uint16_t Level10024;
  uint16_t PrintModeCode;
  uint16_t ScaleFactor;
  uint16_t PagesPerSheet;
  uint16_t OutputPaperSize;
  uint8_t Unused1050[2];
  uint32_t Flag9441;
  uint32_t Flag9442;
  // This pair mirrors the private XResolution and YResolution. PrintQuality and YResolution above
  // travel separately, and neither conversion brings the two pairs into line.
  uint16_t XResolutionCopy;
  uint16_t YResolutionCopy;
  uint8_t Unused1064[8];
  uint32_t OptionBits;
  uint16_t Choice9550;
  uint8_t Unused1078[6];
  uint32_t ProgramNumber;
  uint8_t Unused1088[512];
  uint32_t Flag9556;
  uint32_t HighResFlag;
};
#pragma pack(pop)

static_assert(sizeof(SHEETSETTINGS) == 1608);
// Inserting or resizing a member moves the ones after it and fails here. A new member has to be
// cut out of a gap: four bytes taken at 1064 would leave a gap of four at 1068, with OptionBits
// still at 1072.
static_assert(offsetof(SHEETSETTINGS, SpecVersion) == 64 && offsetof(SHEETSETTINGS, DriverVersion) == 66 &&
              offsetof(SHEETSETTINGS, HeaderSize) == 68 && offsetof(SHEETSETTINGS, RestSize) == 70 &&
              offsetof(SHEETSETTINGS, Fields) == 72 && offsetof(SHEETSETTINGS, Orientation) == 76 &&
              offsetof(SHEETSETTINGS, PaperSize) == 80 && offsetof(SHEETSETTINGS, PaperLength) == 84 &&
              offsetof(SHEETSETTINGS, PaperWidth) == 88 && offsetof(SHEETSETTINGS, Scale) == 92 &&
              offsetof(SHEETSETTINGS, Copies) == 96 && offsetof(SHEETSETTINGS, PaperSource) == 100 &&
              offsetof(SHEETSETTINGS, PrintQuality) == 104 && offsetof(SHEETSETTINGS, Color) == 108 &&
              offsetof(SHEETSETTINGS, Duplex) == 112 && offsetof(SHEETSETTINGS, YResolution) == 116 &&
              offsetof(SHEETSETTINGS, TTOption) == 120 && offsetof(SHEETSETTINGS, Collate) == 124 &&
              offsetof(SHEETSETTINGS, FormName) == 128 && offsetof(SHEETSETTINGS, LogPixels) == 192 &&
              offsetof(SHEETSETTINGS, BitsPerPel) == 194 && offsetof(SHEETSETTINGS, PelsWidth) == 198 &&
              offsetof(SHEETSETTINGS, PelsHeight) == 202 && offsetof(SHEETSETTINGS, DisplayFlags) == 206 &&
              offsetof(SHEETSETTINGS, DisplayFrequency) == 210 && offsetof(SHEETSETTINGS, ICMMethod) == 214 &&
              offsetof(SHEETSETTINGS, ICMIntent) == 218 && offsetof(SHEETSETTINGS, MediaType) == 222 &&
              offsetof(SHEETSETTINGS, DitherType) == 226 && offsetof(SHEETSETTINGS, Reserved1) == 230 &&
              offsetof(SHEETSETTINGS, Reserved2) == 234 && offsetof(SHEETSETTINGS, PrinterName) == 238 &&
              offsetof(SHEETSETTINGS, PortName) == 758 && offsetof(SHEETSETTINGS, QualityIndex) == 1014 &&
              offsetof(SHEETSETTINGS, MediaCode) == 1016 && offsetof(SHEETSETTINGS, Choice9080) == 1018 &&
              offsetof(SHEETSETTINGS, Flag9084) == 1020 && offsetof(SHEETSETTINGS, Flag9440) == 1024 &&
              offsetof(SHEETSETTINGS, PaperHeightCustom) == 1028 && offsetof(SHEETSETTINGS, PaperWidthCustom) == 1030 &&
              offsetof(SHEETSETTINGS, Units) == 1032 && offsetof(SHEETSETTINGS, Choice10020) == 1036 &&
              offsetof(SHEETSETTINGS, Level10024) == 1040 && offsetof(SHEETSETTINGS, PrintModeCode) == 1042 &&
              offsetof(SHEETSETTINGS, ScaleFactor) == 1044 && offsetof(SHEETSETTINGS, PagesPerSheet) == 1046 &&
              offsetof(SHEETSETTINGS, OutputPaperSize) == 1048 && offsetof(SHEETSETTINGS, Flag9441) == 1052 &&
              offsetof(SHEETSETTINGS, Flag9442) == 1056 && offsetof(SHEETSETTINGS, XResolutionCopy) == 1060 &&
              offsetof(SHEETSETTINGS, YResolutionCopy) == 1062 && offsetof(SHEETSETTINGS, OptionBits) == 1072 &&
              offsetof(SHEETSETTINGS, Choice9550) == 1076 && offsetof(SHEETSETTINGS, ProgramNumber) == 1084 &&
              offsetof(SHEETSETTINGS, Flag9556) == 1600 && offsetof(SHEETSETTINGS, HighResFlag) == 1604);

// Fills `out` from a device mode; the device, printer and port names are
// left empty for the caller.
void DevModeToSettings(SHEETSETTINGS* out, const DRIVERDEVMODE* in);
// Writes the settings back into an existing device mode; the geometry the
// device-context fix-up computes and the fields the settings do not carry
// keep their values.
void SettingsToDevMode(const SHEETSETTINGS* in, DRIVERDEVMODE* out);
