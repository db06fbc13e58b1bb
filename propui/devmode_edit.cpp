/*
 * Combines an application's device mode with the driver's own and derives the resolution fields
 * that go with the result. The merge takes public fields one by one, each only when its dmFields
 * bit is set, while the private block is taken whole through a copy that allows for records of
 * different sizes. Resolution is worked out after the private block is in place, because it reads
 * the media, quality and print mode from there. The custom paper check comes last, since it needs
 * that resolution.
 */
#include "propui/devmode_edit.h"

#include <algorithm>
#include <cstring>

#include "engine/common/settings_store.h"
#include "monitor/vp_cap.h"
#include "propui/program_rules.h"

namespace {

constexpr size_t kHeaderEnd = offsetof(DEVMODEW, dmFields);  // through dmDriverExtra

// Low byte first: the bytes 0x20 0x03 read as 0x320.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Write16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

bool PublicValid(const DEVMODEW* dm) {
  return dm && dm->dmDriverVersion == kDevModeDriverVersion && dm->dmSize == kDevModePublicSize;
}

bool InPaperList(VPCapabilities* caps, uint16_t id) {
  PAPERLIST list{};
  list.paperClass = 0;
  if (caps->GetPaperList(&list) != 0) return false;
  // The count is capped so that the search stays within the first 32 ids whatever the query
  // reports.
  const uint16_t n = std::min<uint16_t>(list.count, 32);
  return std::find(list.ids, list.ids + n, id) != list.ids + n;
}

// Replaces rather than clamps: with the range 1 to 999 and a fallback of 1, 1000 copies become 1,
// not 999.
int16_t InRange(int16_t v, int16_t lo, int16_t hi, int16_t otherwise) { return v >= lo && v <= hi ? v : otherwise; }

}  // namespace

void CopyName(char16_t* out, size_t room, const char16_t* text) {
  if (!out || room == 0) return;
  size_t n = 0;
  // The bound is tested before the character, so a text with no terminator is read for at most
  // room - 1 characters.
  if (text)
    while (n + 1 < room && text[n]) ++n;
  std::copy_n(text ? text : u"", n, out);
  out[n] = 0;
}

uint16_t DevModeSpecVersion(const DEVMODEW* dm) {
  if (!dm) return 0;
  switch (dm->dmSize) {
    case 188: return 0x320;
    case 212: return 0x400;
    case 220: return 0x401;
    default: return dm->dmSpecVersion;
  }
}

int32_t CopyDevModeAcrossVersions(DEVMODEW* target, const DEVMODEW* source) {
  // Must be read before the copy: for sizes other than 188, 212 and 220 it comes from the target's
  // own dmSpecVersion, which the memmove overwrites.
  const uint16_t version = DevModeSpecVersion(target);
  if (!version || !DevModeSpecVersion(source)) return 0;
  auto* t = reinterpret_cast<uint8_t*>(target);
  auto* s = reinterpret_cast<const uint8_t*>(source);
  const uint16_t t_size = Read16(t + 68), t_extra = Read16(t + 70), t_driver = Read16(t + 66);
  const uint16_t s_size = Read16(s + 68), s_extra = Read16(s + 70);
  if (t_size < kHeaderEnd || s_size < kHeaderEnd) return 0;
  std::memmove(t, s, std::min(t_size, s_size));
  // The copy has just replaced the target's header with the source's, so its four words are put
  // back. A 188-byte source in a 220-byte target leaves the last 32 public bytes alone and the
  // version at 0x401.
  Write16(t + 64, version);
  Write16(t + 66, t_driver);
  Write16(t + 68, t_size);
  Write16(t + 70, t_extra);
  std::memmove(t + t_size, s + s_size, std::min(t_extra, s_extra));
  return 1;
}

int32_t MergeDevMode(DRIVERDEVMODE* current, const DEVMODEW* input, PerPrinter& printer) {
  if (!current) return 0;
  char16_t name[PerPrinter::kMaxPrinterName + 1] = {};
  printer.GetInfo(PerPrinter::kPrinterName, name, PerPrinter::kMaxPrinterName);
  if (!IsDevModeValid(current)) FillDefaultDevMode(current, name);
  if (!PublicValid(input)) return 1;
  // Starts as `current`, so private bytes that a shorter input doesn't supply keep their present
  // values. Only the private part of this copy is used later; public fields are read from the
  // input itself.
  DRIVERDEVMODE copy = *current;
  if (!CopyDevModeAcrossVersions(&copy.dmPublic, input)) return 0;
  VPCapabilities* caps = nullptr;
  if (VPCapabilities::VPCapGetPointer(caps, printer) != 0 || !caps) return 0;

  DEVMODEW& c = current->dmPublic;
  const DEVMODEW& in = *input;
  const uint32_t f = in.dmFields;
  CopyName(c.dmDeviceName, 32, name);
  auto take = [&](uint32_t bit) { c.dmFields |= bit; };
  if (f & DM_DEFAULTSOURCE) c.dmDefaultSource = in.dmDefaultSource, take(DM_DEFAULTSOURCE);
  if (f & DM_ORIENTATION) c.dmOrientation = InRange(in.dmOrientation, 1, 2, 1), take(DM_ORIENTATION);
  if (f & DM_PAPERSIZE) {
    c.dmFields &= ~DM_FORMNAME;
    uint16_t id = 0;
    // An id must both convert and be in the printer's list, otherwise the default size replaces
    // it. The test for 273 below looks at the size chosen here, not the one requested.
    const bool known = VPCapabilities::ConvertPaperSizes(6, uint16_t(in.dmPaperSize), &id) == 0 && InPaperList(caps, id);
    c.dmPaperSize = known ? in.dmPaperSize : int16_t(VPCapabilities::DefaultPaperSize());
    take(DM_PAPERSIZE);
    if (c.dmPaperSize == 273) {
      c.dmPaperLength = in.dmPaperLength, c.dmPaperWidth = in.dmPaperWidth;
      take(DM_PAPERLENGTH | DM_PAPERWIDTH);
    } else {
      c.dmPaperLength = c.dmPaperWidth = 0;
    }
  } else if (f & DM_FORMNAME) {
    c.dmFields &= ~(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    take(DM_FORMNAME);
    // The form name may fill all 32 characters without a terminator; CopyName then keeps 31 and
    // ends the text.
    char16_t form[32];
    std::memcpy(form, in.dmFormName, sizeof form);
    CopyName(c.dmFormName, 32, form);
  }
  // Runs after the paper choice, so a width or length flagged by the input replaces the zeroes set
  // for a listed size.
  if (f & DM_PAPERWIDTH) c.dmPaperWidth = in.dmPaperWidth, take(DM_PAPERWIDTH);
  if (f & DM_PAPERLENGTH) c.dmPaperLength = in.dmPaperLength, take(DM_PAPERLENGTH);
  if (f & DM_SCALE) c.dmScale = 100;
  if (f & DM_COPIES) c.dmCopies = InRange(in.dmCopies, 1, 999, 1), take(DM_COPIES);
  if (f & DM_COLOR) c.dmColor = InRange(in.dmColor, 1, 2, 2), take(DM_COLOR);
  if (f & DM_DUPLEX) c.dmDuplex = InRange(in.dmDuplex, 1, 3, 1), take(DM_DUPLEX);
  if (f & DM_COLLATE) c.dmCollate = InRange(in.dmCollate, 0, 1, 0), take(DM_COLLATE);
  if (f & DM_ICMMETHOD) c.dmICMMethod = (in.dmICMMethod == 1 || in.dmICMMethod == 2) ? in.dmICMMethod : 1, take(DM_ICMMETHOD);
  if (f & DM_ICMINTENT) c.dmICMIntent = 3, take(DM_ICMINTENT);
  if (f & DM_MEDIATYPE) c.dmMediaType = 1, take(DM_MEDIATYPE);
  if (f & DM_DITHERTYPE) c.dmDitherType = 1, take(DM_DITHERTYPE);

  // Private settings are accepted or refused as a block; when refused, the public changes made
  // above still stand.
  if (IsDevModePrivateValid(&copy))
    std::memcpy(reinterpret_cast<uint8_t*>(current) + kDevModePublicSize,
                reinterpret_cast<const uint8_t*>(&copy) + kDevModePublicSize, kDevModePrivateSize);
  if (f & DM_PRINTQUALITY) {
    take(DM_PRINTQUALITY);
    ApplyResolution(current, printer);
  }
  if ((f & DM_PAPERSIZE) && in.dmPaperSize == 273) {
    PAPERRANGE range{};
    if (caps->GetCustomPaperRange(&range, current->GdiXResolution, current->GdiYResolution) == 0) {
      const bool metric = IsMetricCountry();
      // Height and width are judged separately, so one may fall back while the other keeps its
      // value. If the range query fails, both stay as they are.
      if (current->PaperHeight < range.minHeight || current->PaperHeight > range.maxHeight)
        current->PaperHeight = metric ? 3507 : 3300;
      if (current->PaperWidth < range.minWidth || current->PaperWidth > range.maxWidth)
        current->PaperWidth = metric ? 2480 : 2550;
    }
  }
  return 1;
}

int32_t ApplyResolution(DRIVERDEVMODE* dm, PerPrinter& printer) {
  if (!dm) return -1;
  const std::u16string program = CallingProgram();
  // The rules run before anything below reads ProgramFlags, media or quality, so that their
  // changes count in the resolution.
  if (!IsSpoolerProgram(program)) {
    SetProgramName(dm, program);
    ApplyProgramRules(dm);
  }
  VPCapabilities* caps = nullptr;
  const bool have = VPCapabilities::VPCapGetPointer(caps, printer) == 0 && caps;
  if (have) {
    // Stays 300 by 300 if the query writes nothing, as its status isn't looked at.
    Res_2d r{300, 300};
    caps->GetGDIRes(dm->MediaCode, dm->QualityIndex, dm->HighResFlag, &r);
    DEVMODEW& pub = dm->dmPublic;
    const uint16_t mode = dm->PrintModeCode;
    const bool scaling = mode == 1 || mode == 2 || mode == 8 || mode == 16 || mode == 256 || mode == 512;
    if (dm->ProgramFlags & 0x80) {
      pub.dmPrintQuality = pub.dmYResolution = 75;
    } else if (scaling) {
      // Only the public resolution is reduced: 600 dpi gives 150 here, while the GDI resolution
      // below stays 600.
      pub.dmPrintQuality = int16_t(r.x / 4), pub.dmYResolution = int16_t(r.y / 4);
    } else {
      pub.dmPrintQuality = int16_t(r.x), pub.dmYResolution = int16_t(r.y);
    }
    dm->GdiXResolution = r.x;
    dm->GdiYResolution = r.y;
  }
  dm->XResolution = uint16_t(dm->dmPublic.dmPrintQuality);
  dm->YResolution = uint16_t(dm->dmPublic.dmYResolution);
  return have ? 0 : -1;
}

void ReadUserModeText(DRIVERDEVMODE* dm) {
  if (!dm) return;
  int32_t status = 0;
  DriverSettings common(&status, u"Common");
  uint16_t def = 1;
  dm->UserModeText = status == 0 ? common.RetrieveOrStoreWord(u"UserModeText", def) : def;
}
