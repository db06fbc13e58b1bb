/*
 * Fills a device mode with defaults for A4 or Letter paper and checks whether a record has the
 * layout this driver expects. One answer from IsMetricCountry picks all the paper-dependent
 * values, so sizes, margins and units agree with each other. The validity tests look at the same
 * version, size and signature fields that the fill writes.
 */
#include "engine/common/devmode.h"

#include <memory>
#include <new>

#include "comsvc/cs_string.h"
#include "platform/win/locale.h"

void FillDefaultDevMode(DRIVERDEVMODE* dm, const char16_t* printer_name, uint32_t) {
  if (!dm) return;
  const bool metric = IsMetricCountry();
  DEVMODEW& pub = dm->dmPublic;
  if (printer_name) CSiStrncpy(pub.dmDeviceName, printer_name, 32);
  pub.dmSpecVersion = kDevModeSpecVersion;
  pub.dmDriverVersion = kDevModeDriverVersion;
  pub.dmSize = kDevModePublicSize;
  pub.dmDriverExtra = kDevModePrivateSize;
  // Of the bits named in the header, DM_SCALE and DM_FORMNAME stay clear, although dmScale itself
  // is set below.
  pub.dmFields = 0x1E00FF0F;
  pub.dmOrientation = 1;
  pub.dmPaperSize = metric ? 9 : 1;
  pub.dmPaperLength = metric ? 2969 : 2794;
  pub.dmPaperWidth = metric ? 2099 : 2159;
  pub.dmScale = 100;
  pub.dmCopies = 1;
  pub.dmDefaultSource = 0;
  pub.dmPrintQuality = -1;
  pub.dmColor = 2;
  pub.dmDuplex = 1;
  pub.dmYResolution = -1;
  pub.dmTTOption = 3;
  pub.dmCollate = 0;
  pub.dmICMMethod = 1;
  pub.dmICMIntent = 3;
  pub.dmMediaType = 1;
  pub.dmDitherType = 1;

  dm->PrivSignatureHead = kDevModeSignature;
  dm->Units = metric ? 0 : 1;
  dm->QualityIndex = 1;
  dm->MediaCode = 3072;
  dm->Choice9080 = 0;
  dm->Flag9084 = 0;
  dm->Level10024 = 2;
  dm->Choice10020 = 2;
  dm->Flag9440 = 0;
  dm->Flag9441 = 0;
  dm->BannerPage = 0;
  dm->XResolution = 0xFFFF;
  dm->YResolution = 0xFFFF;
  // The millimetre sizes match the dot sizes below at 300 per inch, cut to whole numbers: 2400
  // dots are 8 inches or 203.2 mm, and 3321 dots are 281.2 mm.
  dm->PrintableWidthMm = 203;
  dm->PrintableHeightMm = metric ? 281 : 265;
  dm->PrintableWidth = 2400;
  dm->PrintableHeight = metric ? 3321 : 3138;
  // Letter is 8.5 * 300 = 2550 by 11 * 300 = 3300; A4 is 210 mm / 25.4 * 300 = 2480 by 3507, cut
  // down.
  dm->PaperWidth = metric ? 2480 : 2550;
  dm->PaperHeight = metric ? 3507 : 3300;
  dm->LeftMargin = metric ? 39 : 75;
  dm->TopMargin = 12;
  dm->FormatWidth = metric ? 2478 : 2550;
  dm->FormatHeight = metric ? 3507 : 3300;
  dm->UserModeText = 1;
  dm->PrintModeCode = 0;
  dm->ScaleFactor = 2;
  dm->PagesPerSheet = 1;
  dm->OutputPaperSize = metric ? 8 : 3;
  dm->Flag9442 = 0;
  dm->PaperSource = 15;
  dm->OptionBits = 0xFFFFFFFF;
  dm->Choice9550 = 0;
  dm->Flag9556 = 0;
  dm->RulesApplied = 0;
  dm->GdiXResolution = 300;
  dm->GdiYResolution = 300;
  dm->HighResFlag = 0;
  dm->PrivSignatureTail = kDevModeSignature;
}

bool IsDevModePublicValid(const DRIVERDEVMODE* dm) {
  return dm && dm->dmPublic.dmDriverVersion == kDevModeDriverVersion && dm->dmPublic.dmSize == kDevModePublicSize;
}

bool IsDevModePrivateValid(const DRIVERDEVMODE* dm) {
  // The tail signature is the record's last field, so a private part whose fields are shifted or
  // cut short is unlikely to pass both comparisons.
  return dm && dm->dmPublic.dmDriverExtra == kDevModePrivateSize && dm->PrivSignatureHead == kDevModeSignature &&
         dm->PrivSignatureTail == kDevModeSignature;
}

bool IsDevModeValid(const DRIVERDEVMODE* dm) { return IsDevModePublicValid(dm) && IsDevModePrivateValid(dm); }

bool IsMetricCountry() {
  // With no buffer the call answers the length the text needs, terminator included; the second
  // call fills a buffer of that size.
  const int32_t n = win::GetLocaleInfoW(win::kLocaleUserDefault, win::kLocaleICountry, nullptr, 0);
  if (n <= 0) return false;
  std::unique_ptr<char16_t[]> text(new (std::nothrow) char16_t[n]);
  if (!text || win::GetLocaleInfoW(win::kLocaleUserDefault, win::kLocaleICountry, text.get(), n) <= 0) return false;
  std::unique_ptr<char[]> narrow(new (std::nothrow) char[n]);
  if (!narrow) return false;
  CSiChar2CharL(narrow.get(), text.get(), n);
  const int code = CSStrTexttoint(narrow.get());
  // Code 1 or 52 gives Letter, 49 gives A4.
  const bool letter = code == 1 || code == 2 || (code >= 50 && code <= 59) || (code >= 500 && code <= 599);
  return !letter;
}
