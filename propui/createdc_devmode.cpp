// The page geometry of a device mode fixed for its print mode when a
// device context is made.
#include <cstring>

#include "monitor/vp_cap.h"
#include "propui/devmode_edit.h"
#include "propui/paper_format.h"
#include "propui/program_rules.h"

namespace {

bool Turned(uint16_t angle) { return angle == 90 || angle == 270; }

// Margins are taken off in signed 32-bit arithmetic, so the result is not cut to the 16 bits of
// the fields.
int32_t PrintableW(const PAPERFORMAT& f) { return int32_t(f.width) - f.left - f.right; }
int32_t PrintableH(const PAPERFORMAT& f) { return int32_t(f.height) - f.top - f.bottom; }

// A printable length in dots as millimetres at `res`; false for res 0.
bool Millimetres(int32_t dots, uint16_t res, uint16_t* out) {
  // With resolution 0 *out keeps its old value. Otherwise 25.4 mm to the inch is worked in
  // integers and cut down: 2400 dots at 300 give 2400 * 254 / 3000 = 203.
  if (res == 0) return false;
  *out = uint16_t(int64_t(dots) * 254 / (int64_t(res) * 10));
  return true;
}

// The paper that holds two document pages side by side in print mode 32,
// both as internal paper ids.
bool HalfSheetPaper(uint16_t paper, uint16_t* out) {
  switch (paper) {
    case 27: *out = 0; return true;
    case 4: *out = 3; return true;
    case 5: *out = 22; return true;
    case 0: *out = 20; return true;
    case 3: *out = 21; return true;
    default: return false;
  }
}

// Margins grow by the same factor as the sheet, so the proportions hold; each product is cut to 16
// bits.
void Scale(PAPERFORMAT* f, uint16_t by) {
  for (uint16_t* v : {&f->width, &f->height, &f->minLeft, &f->minRight, &f->minTop, &f->minBottom, &f->left,
                      &f->right, &f->top, &f->bottom})
    *v = uint16_t(*v * by);
}

void SetScaled(DRIVERDEVMODE* dm, uint16_t x, uint16_t y) {
  dm->ScaledXResolution = x;
  dm->ScaledYResolution = y;
}

// As FitPaperFormat, giving both scaled resolutions when it could fit.
void Fit(DRIVERDEVMODE* dm, PAPERFORMAT* out, const PAPERFORMAT& page, uint16_t res) {
  // A result of 0 means no fit, and then both scaled resolutions keep what the record held.
  if (uint16_t s = FitPaperFormat(out, page, res)) SetScaled(dm, s, s);
}

}  // namespace

// Works on a copy that is written back only at the end, so each early return with a nonzero status
// leaves the caller's record as it was.
int32_t FixCreateDCDevMode(DRIVERDEVMODE* dm_out, PerPrinter& printer) {
  if (!dm_out) return -1;
  VPCapabilities* caps = nullptr;
  if (int32_t st = VPCapabilities::VPCapGetPointer(caps, printer); st != 0 || !caps) return st ? st : -1;
  DRIVERDEVMODE work = *dm_out;
  DRIVERDEVMODE* dm = &work;
  DEVMODEW& pub = dm->dmPublic;

  const std::u16string program = CallingProgram();
  // RulesApplied makes the program's rules run once per record. In the spooler they are skipped
  // and the record stays unmarked, since the calling program there is not the one that made the
  // document.
  if (dm->RulesApplied == 0 && !IsSpoolerProgram(program)) {
    SetProgramName(dm, program);
    ApplyProgramRules(dm);
    dm->RulesApplied = 1;
  }
  // Read after the rules, which are given the whole record to work on. Both page formats are
  // measured at this resolution, not at the print resolution fetched next.
  const uint16_t res_x = dm->GdiXResolution, res_y = dm->GdiYResolution;

  Res_2d r{300, 300};
  if (int32_t st = caps->GetGDIRes(dm->MediaCode, dm->QualityIndex, dm->HighResFlag, &r)) return st;
  pub.dmPrintQuality = int16_t(r.x), dm->XResolution = r.x;
  pub.dmYResolution = int16_t(r.y), dm->YResolution = r.y;

  uint16_t mode = dm->PrintModeCode;
  uint16_t doc_id = 0;
  // Kind 6 turns the public paper code into an internal id, and kind 5 turns an internal id back.
  if (int32_t st = VPCapabilities::ConvertPaperSizes(6, uint16_t(pub.dmPaperSize), &doc_id)) return st;
  uint16_t half_id = 0, half_paper = 0;
  // If the paper has no partner or cannot be converted, the output paper already in the record
  // stays.
  if (mode == 32 && HalfSheetPaper(doc_id, &half_id) && VPCapabilities::ConvertPaperSizes(5, half_id, &half_paper) == 0)
    dm->OutputPaperSize = half_paper;
  const bool big_paper = doc_id == 29 || doc_id == 30;
  // Internal papers 29 and 30 go to mode 512 with a fixed output paper unless the mode is one of
  // those listed: paper 29 in mode 0 becomes mode 512 with output paper 3. The local mode changes
  // too, because the tests below read it.
  if (big_paper && mode != 8 && mode != 16 && mode != 512 && mode != 1 && mode != 2) {
    dm->PrintModeCode = mode = 512;
    dm->OutputPaperSize = doc_id == 29 ? 3 : 8;
    dm->OptionBits = 3;
  }
  const bool other_paper = (mode == 8 || mode == 512) && pub.dmPaperSize != int16_t(dm->OutputPaperSize);
  const bool use_output = other_paper || mode == 1 || mode == 2 || mode == 32 || mode == 16 || mode == 256;
  if (mode != 4) dm->BannerPage = 0;

  const int32_t orientation = pub.dmOrientation;
  PAPERFORMAT doc{}, out{};
  if (int32_t st = caps->GetPaperFormat(&doc, doc_id, res_x, res_y, uint16_t(orientation), dm->PaperWidth,
                                        dm->PaperHeight))
    return st;
  // Only modes that print on a sheet of their own look up the output paper; the others start from
  // the document's format.
  if (use_output) {
    uint16_t out_id = 0;
    if (int32_t st = VPCapabilities::ConvertPaperSizes(6, dm->OutputPaperSize, &out_id)) return st;
    if (int32_t st = caps->GetPaperFormat(&out, out_id, res_x, res_y, uint16_t(orientation), dm->PaperWidth,
                                          dm->PaperHeight))
      return st;
  } else {
    out = doc;
  }

  switch (mode) {
    case 1:
    case 2: {
      // Here the page to be fitted is the document paper measured at the print resolution, while
      // the sheet stays at the GDI resolution.
      PAPERFORMAT at_print{};
      if (int32_t st = caps->GetPaperFormat(&at_print, doc_id, uint16_t(pub.dmPrintQuality),
                                            uint16_t(pub.dmYResolution), uint16_t(orientation), dm->PaperWidth,
                                            dm->PaperHeight))
        return st;
      Fit(dm, &out, at_print, res_x);
      break;
    }
    case 4:
      SetScaled(dm, uint16_t(pub.dmPrintQuality), uint16_t(pub.dmPrintQuality));
      dm->BannerPage = 1;
      break;
    case 8:
      // The sheet is enlarged before fitting. On the same paper the resolution simply follows:
      // factor 2 at 300 gives 600.
      Scale(&out, dm->ScaleFactor);
      if (other_paper)
        Fit(dm, &out, doc, res_x);
      else
        SetScaled(dm, uint16_t(res_x * dm->ScaleFactor), uint16_t(res_y * dm->ScaleFactor));
      break;
    case 16: {
      static constexpr uint16_t kGrid[4][2] = {{1, 2}, {2, 2}, {2, 4}, {4, 4}};
      // Used as a row number in kGrid and not as a count of pages: 3 picks 2 by 4, which is eight
      // pages. Outside 1 to 4 nothing is tiled.
      const uint16_t n = dm->PagesPerSheet;
      if (n >= 1 && n <= 4)
        if (uint16_t s = TilePaperFormat(&out, doc, kGrid[n - 1][0], kGrid[n - 1][1], orientation, res_x))
          SetScaled(dm, s, s);
      // In this mode the scaled resolution replaces the print resolution in the public and private
      // fields alike, so it has to be copied after tiling.
      pub.dmPrintQuality = int16_t(dm->ScaledXResolution);
      dm->XResolution = dm->ScaledXResolution;
      pub.dmLogPixels = dm->ScaledXResolution;
      pub.dmYResolution = int16_t(dm->ScaledYResolution);
      dm->YResolution = dm->ScaledYResolution;
      break;
    }
    case 32:
      HalvePaperFormat(&out, orientation);
      if (dm->Flag9556)
        Fit(dm, &out, doc, res_x);
      else
        SetScaled(dm, res_x, res_y);
      break;
    case 256:
    case 512:
      if (mode == 512 && big_paper) {
        out = doc;
        SetScaled(dm, res_x, res_y);
        break;
      }
      // The turn decides which side is doubled below: 1 doubles the height with its margins, 2 the
      // width with its margins. The page is then fitted to the doubled sheet.
      dm->OutputRotated = Turned(RotationAngle(orientation, doc)) ? 2 : 1;
      RotatePaperFormat(&out, orientation);
      if (dm->OutputRotated == 1) {
        for (uint16_t* v : {&out.height, &out.minTop, &out.minBottom, &out.top, &out.bottom}) *v = uint16_t(*v * 2);
      } else {
        for (uint16_t* v : {&out.width, &out.minLeft, &out.minRight, &out.left, &out.right}) *v = uint16_t(*v * 2);
      }
      Fit(dm, &out, doc, res_x);
      break;
    default: break;
  }

  if (res_x && res_y) {
    Millimetres(PrintableW(doc), res_x, &dm->PrintableWidthMm);
    Millimetres(PrintableH(doc), res_y, &dm->PrintableHeightMm);
    dm->PrintableWidth = uint16_t(PrintableW(doc));
    dm->PrintableHeight = uint16_t(PrintableH(doc));
    dm->LeftMargin = doc.left;
    dm->TopMargin = doc.top;
    dm->FormatWidth = doc.width;
    dm->FormatHeight = doc.height;
  }
  // The output sheet is measured at the scaled resolution, so this must follow the switch that
  // sets it. Mode 0 leaves the output fields alone.
  if (mode != 0) {
    Millimetres(PrintableW(out), dm->ScaledXResolution, &dm->OutPrintableWidthMm);
    Millimetres(PrintableH(out), dm->ScaledYResolution, &dm->OutPrintableHeightMm);
    dm->OutPrintableWidth = uint16_t(PrintableW(out));
    pub.dmPelsWidth = uint32_t(uint16_t(PrintableW(out)));
    dm->OutPrintableHeight = uint16_t(PrintableH(out));
    pub.dmPelsHeight = uint32_t(uint16_t(PrintableH(out)));
    dm->OutLeftMargin = out.left;
    dm->OutTopMargin = out.top;
    dm->OutFormatWidth = out.width;
    dm->OutFormatHeight = out.height;
  }
  // Mode 4 drops the margin along the feed direction: in portrait the top margin goes and the
  // printable height is the full form, otherwise the same is done to left margin and width.
  if (mode == 4) {
    if (orientation == 1) {
      dm->OutTopMargin = 0;
      dm->OutPrintableHeight = dm->OutFormatHeight;
    } else {
      pub.dmOrientation = 2;
      dm->OutLeftMargin = 0;
      dm->OutPrintableWidth = dm->OutFormatWidth;
    }
  }
  *dm_out = work;
  return 0;
}
