/*
 * Keeps up to three independent developer records, chosen by bits read from a resource: elapsed
 * times, a text dump of configurations and a binary capture of input rows. OpenDiagnostics fills
 * the THTDiagnostics block that the other functions share, and CloseDiagnostics prints the time
 * totals and closes the files. In a capture, palette entries must be set before the header, and
 * the header must be written before the rows, because it stores the palette and fixes the bytes
 * per pixel. A file handle of 0 means no file, and writes to it are dropped without a report.
 */
#include "halftone/ht_diagnostics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/cv_routines.h"
#include "halftone/ht_files.h"
#include "halftone/ht_tables.h"
#include "platform/win/perf_counter.h"

namespace dotscrn {

namespace {

// Longest base path in characters. baseName must hold this many plus the five bytes OpenWithSuffix
// appends, 260 in all.
constexpr size_t kMaxBase = 255;
constexpr uint32_t kCounterRate = 1193182;

// Writes everything, in pieces the 16-bit file routines take whole.
void Write(int32_t file, const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  // A handle of 0 skips the loop, so callers need not check whether their file opened.
  while (file && count) {
    // For example, 70000 bytes go out as 32768, 32768 and 4464.
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, 0x8000));
    if (CVFWrite(file, p, piece) != piece) return;
    p += piece, count -= piece;
  }
}

__attribute__((format(printf, 2, 3))) void Print(int32_t file, const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf answers the length the full text would need, so a longer line is cut to the 159
  // characters that fit. A negative answer writes nothing.
  if (n > 0) Write(file, line, std::min<size_t>(size_t(n), sizeof line - 1));
}

// Low byte first, whatever the machine: 0x0102 is stored as 02 01.
void PutU16(std::vector<uint8_t>* out, uint16_t v) { out->insert(out->end(), {uint8_t(v), uint8_t(v >> 8)}); }

// The type-300 resource `id` of the library, copied out; empty when absent.
std::vector<uint8_t> ResourceBytes(uint32_t id) {
  CVResource res = nullptr;
  if (CVLoadResource(nullptr, id, &res) != 0) return {};
  const void* address = nullptr;
  std::vector<uint8_t> bytes;
  if (CVLockResource(res, &address) == 0) {
    const auto* p = static_cast<const uint8_t*>(address);
    // Copied while the resource is still held, since it is disposed of just below.
    bytes.assign(p, p + CSSizeofResource(nullptr, res));
  }
  CVDisposeResource(res);
  return bytes;
}

int32_t OpenWithSuffix(THTDiagnostics* d, const char* suffix, int32_t create) {
  // Five bytes are four characters and the closing 0, so each suffix must be exactly that long.
  std::memcpy(d->baseName + d->baseLength, suffix, 5);
  const int32_t file = CVFOpen(d->baseName, 1, create);
  // Cuts the name back to the base, ready for the next suffix.
  d->baseName[d->baseLength] = 0;
  return file;
}

// On failure *watch is left alone, but memory may already be recorded in watchMemory[n]; the
// caller clears it with FreeStopwatches.
bool NewStopwatch(THTDiagnostics* d, int n, THTStopwatch** watch) {
  void* address = nullptr;
  if (CSAllocMemory(sizeof(THTStopwatch), 0, &d->watchMemory[n], nullptr) != kCSOk) return false;
  if (CSLockMemory(d->watchMemory[n], &address) != kCSOk) return false;
  *watch = static_cast<THTStopwatch*>(address);
  return true;
}

void FreeStopwatches(THTDiagnostics* d) {
  for (CSMemObject& m : d->watchMemory) {
    if (!m) continue;
    CSUnlockMemory(m);
    CSDisposeMemory(m);
    m = nullptr;
  }
  d->pixelWatch = d->ditherWatch = nullptr;
}

// A null in the list marks a code without a name: product type 14 falls on one and gives "not
// defined", as does a code outside the list.
const char* Named(int32_t code, std::initializer_list<const char*> names) {
  return code >= 0 && size_t(code) < names.size() && names.begin()[code] ? names.begin()[code] : "not defined";
}

// Blank rows are dropped only until the first row is stored. Later ones are kept, so the spacing
// inside the image survives.
bool Capturing(const THTDiagnostics* d, bool blank) {
  return d && d->captureOn && d->captureFile && d->captureRows < d->captureLimit && !(d->captureRows == 0 && blank);
}

// A plane's first `width` pixels, each `bytes` wide, gathered whatever its
// step; nothing past the plane's own width is read.
void WritePlane(THTDiagnostics* d, uint16_t width, const THTPlane& plane, uint32_t bytes) {
  if (!plane.row) return;
  // A step of 0 means the pixels lie side by side.
  const uint32_t step = plane.step ? plane.step : bytes;
  const uint16_t n = std::min(width, plane.width);
  if (step == bytes) {
    Write(int32_t(d->captureFile), plane.row, size_t(n) * bytes);
    return;
  }
  std::vector<uint8_t> row(size_t(n) * bytes);
  // With one-byte pixels and a step of 4, the bytes at offsets 0, 4, 8 and so on are packed
  // together.
  for (size_t x = 0; x < n; ++x) std::memcpy(&row[x * bytes], plane.row + x * step, bytes);
  Write(int32_t(d->captureFile), row.data(), row.size());
}

}  // namespace

// Expects a zeroed block: the early returns leave flags and handles as they were, and
// CloseDiagnostics relies on them.
void OpenDiagnostics(THTDiagnostics* d) {
  if (!d) return;
  const std::vector<uint8_t> switch_bytes = ResourceBytes(995);
  // The switch is two bytes, low byte first; a missing or shorter resource turns everything off.
  const uint16_t on = switch_bytes.size() >= 2 ? uint16_t(switch_bytes[0] | switch_bytes[1] << 8) : 0;
  d->switchResource = nullptr;
  if (on == 0) return;
  // The base path: a length byte, then text up to its 0 byte.
  const std::vector<uint8_t> path = ResourceBytes(996);
  if (path.empty()) return;
  // The length byte is skipped rather than used: the text ends at a 0 byte, at the resource's end
  // or at kMaxBase characters.
  size_t n = 0;
  while (1 + n < path.size() && path[1 + n] != 0 && n < kMaxBase) ++n;
  std::memcpy(d->baseName, path.data() + 1, n);
  d->baseName[n] = 0;
  d->baseLength = uint16_t(n);

  if (on & kDiagTiming) {
    // Timing needs both watches. If either fails, both are given up and the other two records
    // still open.
    if (NewStopwatch(d, 0, &d->pixelWatch) && NewStopwatch(d, 1, &d->ditherWatch)) {
      StopwatchReset(d->pixelWatch);
      StopwatchReset(d->ditherWatch);
      d->timingOn = 1;
      d->timingFile = OpenWithSuffix(d, ".tmg", 0);
    } else {
      FreeStopwatches(d);
    }
  }
  if (on & kDiagDump) {
    d->dumpOn = 1;
    d->dumpFile = OpenWithSuffix(d, ".cfg", 0);
  }
  if (on & kDiagCapture) {
    d->captureFile = OpenWithSuffix(d, ".inp", 1);
    d->captureOn = 1;
    d->headerWritten = 0;
    d->captureRows = 0;
    // Nothing else sets a limit: a capture takes as many rows as it can
    // count.
    d->captureLimit = 0xFFFF;
    // Indexes never given a colour are then written to the header as zero components.
    std::fill(std::begin(d->palette), std::end(d->palette), 0u);
  }
}

void CloseDiagnostics(THTDiagnostics* d) {
  if (!d) return;
  // The totals must be printed before the loop below closes their file.
  if (d->timingOn) {
    Print(int32_t(d->timingFile), "Pixel Gen Elapsed Time: %d\n", d->pixelWatch ? int(d->pixelWatch->total) : 0);
    Print(int32_t(d->timingFile), "   Dither Elapsed Time: %d\n", d->ditherWatch ? int(d->ditherWatch->total) : 0);
    FreeStopwatches(d);
  }
  for (intptr_t* file : {&d->captureFile, &d->timingFile, &d->dumpFile}) {
    if (*file) CVFClose(int32_t(*file));
    *file = 0;
  }
  // With the flags down, later dump and capture calls return at once.
  d->timingOn = d->captureOn = d->dumpOn = 0;
}

void WriteConfigurationDump(THTDiagnostics* d, const THTConfiguration& c, TCVSysArch arch) {
  if (!d || !d->dumpOn) return;
  const auto f = int32_t(d->dumpFile);
  Print(f, "Dotwell Configuration: \n");
  Print(f, "Rigbase Version:             %s\n", kRigbaseVersion);
  // The lookup subtracts 2, so the names must follow the enum's order starting from value 2.
  static const char* const kArch[] = {"Intel 386", "Intel 486", "Intel Pentium", "Intel Pentium MMX"};
  Print(f, " System Architecture:         %s\n",
        arch >= kArch386 && arch <= kArchPentiumMMX ? kArch[arch - 2] : "Invalid");
  Print(f, " Input Format:                %s\n", Named(c.inputFormat, {"RGB Chunky Row", "RGB 32", "RGB Index 8"}));
  Print(f, " Horizontal Input Resolution: %5d\n", c.inputResX);
  Print(f, " Vertical Input Resolution:   %5d\n", c.inputResY);
  Print(f, " Max Input Raster Width:      %5d\n", c.maxInputWidth);
  Print(f, " Number of Dyes:              %5d\n", c.dyeCount);
  // No configuration has more than six dyes; a larger count is not read
  // past them.
  for (int i = 0; c.dyes && i < std::min<int>(c.dyeCount, 6); ++i) {
    const THTDye& dye = c.dyes[i];
    if (dye.kind == kHTDyeKHigh)
      Print(f, "  Dye: %d                      K High\n", i);
    else
      Print(f, "  Dye: %d                     %s\n", i,
            Named(dye.kind, {nullptr, "K Low", "C High", "C Low", "M High", "M Low", "Y High", "Y Low"}));
    Print(f, "  Levels Per Pixel:           %5d\n", dye.levels);
    Print(f, "  Horizontal Resolution:      %5d\n", dye.resX);
    Print(f, "  Vertical Resolution:        %5d\n", dye.resY);
  }
  Print(f, " Halftoning Algorithm:        %s\n",
        Named(c.algorithm, {"Bayer ", "Cluster ", "Error Diffusion ", "IMED ", "FDAC ", "Springs ", "Springs with FED",
                            "Plane Dependent FED "}));
  Print(f, " Media Type:                  %s\n",
        Named(c.mediaType, {"Plain ", "Old Special ", "Skink ", "Transparency ", "Glossy ", "Pibble ", "Wendle ",
                            "Ferrow ", "Kodak Media "}));
  Print(f, " Product Type:                %s\n",
        Named(c.productType, {"Mono BV ", "Mono Brisk ", "Color Brisk ", "One Pen BV ", "Two Pen BV ", "Lunt ",
                              "One PC Castellan ", "Two PC Castellan ", "Brannock ", "Quenby ", "Vantry ", "Dunmere ",
                              "Zephra ", "Halvorn ", nullptr, nullptr, "Ostrel ", "Ostrel Plus ", "Sablewick "}));
  Print(f, " Print Quality:               %s\n", Named(c.printQuality, {"Best ", "Normal ", "Draft "}));
  Print(f, " Slider Setting:              %s \n",
        c.intensitySlider >= kHTDarkest && c.intensitySlider <= kHTLightest
            ? Named(c.intensitySlider, {"Darkest", "Dark", "Middle", "Light", "Lightest"})
            : "not defined");
  Print(f, " GrayscaleFlag:              %s \n", c.grayscale ? "True" : "False");
  Print(f, "\n");
}

void WriteCaptureHeader(THTDiagnostics* d, const THTConfiguration& c) {
  if (!d || !d->captureOn || d->headerWritten) return;
  // Used by WriteCaptureRow for every later row. Planes passed to WriteCaptureChunkyRow are one
  // byte wide regardless.
  d->bytesPerPixel = c.inputFormat == kHTInputRGB32 ? 4 : 1;
  // The fixed part comes to 11 bytes; the palette of an indexed format adds 2057 more.
  std::vector<uint8_t> h{1};
  PutU16(&h, 2);
  h.push_back(3);
  h.push_back(uint8_t(c.inputFormat));
  PutU16(&h, c.inputResX);
  PutU16(&h, c.inputResY);
  PutU16(&h, c.maxInputWidth);
  if (c.inputFormat == kHTInputIndex8) {
    h.push_back(10);
    h.insert(h.end(), 8, 0);
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t colour = d->palette[i];
      h.insert(h.end(), {0, uint8_t(i)});
      // Each component byte is written twice, widening it to 16 bits. Colour 0x30201000 at index 5
      // becomes 00 05 10 10 20 20 30 30.
      for (int shift : {8, 16, 24}) h.insert(h.end(), 2, uint8_t(colour >> shift));
    }
  }
  Write(int32_t(d->captureFile), h.data(), h.size());
  d->headerWritten = 1;
}

void WriteCaptureRow(THTDiagnostics* d, uint16_t width, bool blank, const THTPlane& row) {
  if (!Capturing(d, blank)) return;
  WritePlane(d, width, row, d->bytesPerPixel);
  ++d->captureRows;
}

void WriteCaptureChunkyRow(THTDiagnostics* d, uint16_t width, bool blank, const THTPlane& first, const THTPlane& second,
                           const THTPlane& third) {
  if (!Capturing(d, blank)) return;
  // The planes follow one another whole, not interleaved by pixel, and the three together count as
  // one row.
  for (const THTPlane* p : {&first, &second, &third}) WritePlane(d, width, *p, 1);
  ++d->captureRows;
}

// Changes made after WriteCaptureHeader has run do not reach the file, as the header is written
// once.
void SetCapturePalette(THTDiagnostics* d, uint32_t colour, uint32_t index) {
  if (d && index < 256) d->palette[index] = colour;
}

void StopwatchReset(THTStopwatch* s) {
  if (s) *s = THTStopwatch{};
}

void StopwatchStartAt(THTStopwatch* s, uint32_t count) {
  if (!s) return;
  s->state = 1;
  s->startCount = count;
}

void StopwatchStopAt(THTStopwatch* s, uint32_t count) {
  if (!s) return;
  s->state = 2;
  s->endCount = count;
  // The counts wrap at 2^32; the product is taken wide so that long spans
  // do not overflow.
  s->total += uint32_t(uint64_t(uint32_t(s->endCount - s->startCount)) * 10000 / kCounterRate);
}

namespace {
// The low half is enough, because the subtraction in StopwatchStopAt works modulo 2^32.
uint32_t Counter() {
  int64_t count = 0;
  win::QueryPerformanceCounter(&count);
  return uint32_t(count);
}
}  // namespace

void StopwatchStart(THTStopwatch* s) { StopwatchStartAt(s, Counter()); }
void StopwatchStop(THTStopwatch* s) { StopwatchStopAt(s, Counter()); }

}  // namespace dotscrn
