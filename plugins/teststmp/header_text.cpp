/*
 * Builds the one line of text that lists a print job's settings as short codes, in a compact form
 * or with labels. HeaderText appends the items in a fixed order to a Line, which knows the mode
 * and decides on each label, while Lookup turns numeric settings into codes through small tables.
 * PrintModeItems adds the items of the page's print mode through a view of that record. The system
 * items come last and only on request. An unlisted value falls back to a default text and does not
 * stop the line.
 */
#include "plugins/teststmp/header_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "comsvc/cs_string.h"
#include "comsvc/cs_system.h"
#include "engine/ddi_profiler.h"
#include "engine/dev_cont.h"
#include "engine/print_mode_view.h"
#include "engine/spoolfil.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace teststmp {

namespace {

constexpr char16_t kComputerNameKey[] = u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr size_t kComputerNameBytes = 128;

struct Code {
  uint32_t value;
  const char16_t* text;
};

// The text of a value from a table, or `other`.
template <size_t N>
const char16_t* Lookup(const Code (&table)[N], uint32_t value, const char16_t* other) {
  // The first match wins, and a table need not be sorted or complete.
  for (const Code& c : table)
    if (c.value == value) return c.text;
  return other;
}

class Line {
 public:
  // Labels belong to mode 2 alone; any other value gives the compact form.
  explicit Line(uint16_t mode) : labels_(mode == 2) {}
  void Add(const char16_t* text) { text_ += text; }
  void Add(const std::u16string& text) { text_ += text; }
  // A label of mode 2, or of mode 1 when it has one.
  void Label(const char16_t* mode2, const char16_t* mode1 = nullptr) {
    if (labels_) Add(mode2);
    else if (mode1) Add(mode1);
  }
  // Formats of the common services' sprintf: %d takes an int, %u an
  // unsigned int ("%ul" prints the letter l after the number).
  void Format(const char16_t* format, int value) {
    char16_t buffer[64];
    CSiSnprintf(buffer, 64, format, value);
    Add(buffer);
  }
  // Two ints take at most 11 characters each, so with the x and the comma the longest result is 24
  // characters, well within 64.
  void Format(const char16_t* format, int a, int b) {
    char16_t buffer[64];
    CSiSnprintf(buffer, 64, format, a, b);
    Add(buffer);
  }
  void FormatUnsigned(const char16_t* format, unsigned value) {
    char16_t buffer[64];
    CSiSnprintf(buffer, 64, format, value);
    Add(buffer);
  }
  bool labels() const { return labels_; }
  const std::u16string& text() const { return text_; }

 private:
  bool labels_;
  std::u16string text_;
};

const char16_t* RenderDepth(uint32_t code) {
  static constexpr Code kTable[] = {{0, u"-,"}, {1, u"1,"}, {2, u"8i,"}, {4, u"8,"}, {64, u"24,"}};
  return Lookup(kTable, code, u"?,");
}

// Appends one layout item. Modes 8 and 16 need a second field to pick the code: layoutMode 8 with
// enlargeFactor 6 shows BB12, which has no trailing space, so the next item follows it directly.
void SpecialFeature(const DeviceContext& dc, Line& line) {
  static constexpr Code kPoster[] = {{2, u"BB2 "}, {3, u"BB3 "}, {4, u"BB4 "}, {5, u"BB5 "},
                                     {6, u"BB12"}, {7, u"BB7 "}, {8, u"BB8 "}};
  static constexpr Code kPerSheet[] = {{1, u"HAN2 "}, {2, u"HAN4 "}, {3, u"HAN8 "}, {4, u"HAN16 "}};
  line.Label(u"SpecialFeature=", u"SF=");
  switch (dc.layoutMode) {
    case 1: line.Add(u"ZSA "); break;
    case 2: line.Add(u"ZSM "); break;
    case 4: line.Add(u"BAN "); break;
    case 8: line.Add(Lookup(kPoster, dc.enlargeFactor, u"BB? ")); break;
    case 16: line.Add(Lookup(kPerSheet, dc.nUpChoice, u"HAN? ")); break;
    case 32: line.Add(u"BKT "); break;
    default: line.Add(u"None "); break;
  }
}

// The computer's name from the machine's registry, when it fits its
// 128-byte buffer.
bool ComputerName(std::u16string* name) {
  const auto value = win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", kComputerNameKey, u"ComputerName");
  if (!value || value->type != win::RegType::Sz) return false;
  // The terminating 0 counts too: 63 characters take exactly 128 bytes and fit, 64 would take 130
  // and are refused.
  if ((value->text.size() + 1) * sizeof(char16_t) > kComputerNameBytes) return false;
  *name = value->text;
  return true;
}

// Appends the items inside the brackets of PrintMode: render resolutions and depths, print
// resolutions and depths, then flags and counts. The bracket is opened by a label that both modes
// have and closed by the last format, so the two must change together.
void PrintModeItems(const PUBLICPAGEDATA& page, Line& line) {
  PrintMode copy = page.printMode;
  PrintModeView pm(copy);
  line.Label(u"PrintMode(K Render=", u"PrintMode(R=");
  line.Format(u"%dx%d,", pm.BlackXRes(), pm.BlackYRes());
  line.Add(RenderDepth(pm.BlackRenderDepth()));
  line.Label(u"CMY Render=");
  line.Format(u"%dx%d,", pm.ColourXRes(), pm.ColourYRes());
  line.Add(RenderDepth(pm.ColourFormat()));

  line.Label(u"K Print=", u"P=");
  const PrintModeView::Plane black = pm.Descriptor(0), colour = pm.Descriptor(2);
  static constexpr Code kBlackPrint[] = {{0, u"-,"}, {1, u"1,"}, {2, u"8i,"}, {4, u"8,"}, {16, u"H3,"}, {32, u"H4,"}};
  // The black resolution and depth are shown only when kind is 0; any other kind gives a fixed
  // text in their place.
  if (black.kind != 0) {
    line.Add(u"0x0,-,");  // no black print data
  } else {
    line.Format(u"%dx%d,", black.xRes, black.yRes);
    line.Add(Lookup(kBlackPrint, black.depth, u"?,"));
  }
  static constexpr Code kColourPrint[] = {{0, u"- "}, {1, u"1 "}, {2, u"8i "}, {4, u"8 "}, {16, u"H3 "}, {32, u"H4 "}};
  line.Label(u"CMY Print=");
  line.Format(u"%dx%d,", colour.xRes, colour.yRes);
  line.Add(Lookup(kColourPrint, colour.depth, u"? "));

  line.Format(u"Dyes=%d ", pm.PlaneCount());
  static constexpr Code kShingling[] = {{2, u"50 "}, {3, u"33 "}, {4, u"25 "}, {5, u"SMART "}};
  line.Label(u"Shingling=", u"S=");
  line.Add(Lookup(kShingling, pm.Shingling(), u"NONE "));

  // Only the low byte is looked at. The three bits are tested in the order they are shown, not by
  // value: 0xA1 gives Tusf, Tes and HiG.
  const uint32_t flags = pm.Flags() & 0xFF;
  if (flags & 0x20) line.Add(u"Tusf ");
  if (flags & 0x01) line.Add(u"Tes ");
  if (flags & 0x80) line.Add(u"HiG ");
  static constexpr Code kBlackFill[] = {{0, u"kFNone "}, {1, u"kFNrm "}, {2, u"kFAll "}, {3, u"kFNew "}, {4, u"kFGraph "}};
  // An unlisted value adds nothing, not even a space.
  line.Add(Lookup(kBlackFill, pm.BlackPlaneMode(), u""));
  static constexpr const char16_t* kShownFlags[] = {u"rK ", u"dK ", u"UCR ", u"btS "};
  // The index of a text is also the index of its flag, so the order of kShownFlags matters.
  for (int i = 0; i < 4; ++i)
    if (pm.HeaderFlag(i) != 0) line.Add(kShownFlags[i]);
  static constexpr Code kHalftone[] = {{0, u"HT=Bayer "}, {1, u"HT=Cluster "}, {2, u"HT=EDIFF "},
                                       {3, u"HT=IMED "},  {4, u"HT=FDAC "},    {5, u"HT=SPRG "},
                                       {6, u"HT=SPFED "}, {7, u"HT=PDFED "},   {8, u"HT=NONE "}};
  line.Add(Lookup(kHalftone, pm.HalftoneKind(), u"HT=? "));
  line.Format(u"RPLs=%d ", pm.RenderListCount());
  line.Format(u"PCI=%d)", pm.HeaderCount());
}

}  // namespace

std::u16string ApplicationName(const char16_t* name, size_t capacity) {
  // Counts 16-bit units up to the first 0 or the capacity, so a name that fills its field needs no
  // terminator.
  size_t n = 0;
  while (n < capacity && name[n] != 0) ++n;
  if (n == 0) return {};
  // The walk reads 16-bit values at byte positions; it never goes past the
  // name's own bytes.
  const auto* start = reinterpret_cast<const char*>(name);
  const char* p = start;
  const char* q = start;
  auto at = [&](const char* b) {
    uint16_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
  };
  // At most n steps of one or two bytes each: before step i, p is at most 2 i bytes in, so the
  // 16-bit read stays inside the name's 2 n bytes.
  for (size_t i = 0; i < n; ++i) {
    // Two 0 bytes in a row. For an A followed by U+4E00 the little-endian bytes are 41 00 00 4E:
    // the first step leads to byte 1, where 00 00 is read while q is still at the start, so
    // nothing is kept.
    if (at(p) == 0) {
      const size_t kept = size_t(q - start) / 2;
      return kept == 0 ? std::u16string(u"Asian AppName") : std::u16string(name, kept);
    }
    p = win::CharNextA(p);
    // q follows only when p is exactly two bytes ahead, so it stays on whole 16-bit characters and
    // the division above is exact. In plain ASCII text p stops for good on the first character's
    // high byte, q never moves and the full name is returned.
    if (p == q + 2) q = p;
  }
  return std::u16string(name, n);
}

std::u16string HeaderText(const DeviceContext& dc, uint16_t mode, bool systemItems) {
  const PUBLICPAGEDATA& page = *dc.pageData;
  Line line(mode);
  line.Add(ApplicationName(dc.documentName, std::size(dc.documentName)));
  line.Add(u" (");

  const bool colourFlag = page.pageFlags & 1;
  line.Label(u"Chromant=");
  switch (page.pageWord2) {
    case 0: line.Add(colourFlag ? u"ABP " : u"AUT "); break;
    case 1: line.Add(colourFlag ? u"MBP " : u"MCP "); break;
    default: line.Add(u"PS? "); break;
  }
  static constexpr Code kQuality[] = {{0, u"PRS "}, {1, u"NRM "}, {2, u"DRF "}};
  line.Label(u"PrintQuality=");
  line.Add(Lookup(kQuality, page.quality, u"PQ? "));
  static constexpr Code kOrientation[] = {{1, u"POR "}, {2, u"LAN "}};
  line.Label(u"Orientation=");
  line.Add(Lookup(kOrientation, page.orientation, u"OR? "));
  // STA, NOB, KAK and OFK have no space at the end, so the next item follows directly, as in
  // PaperSize=STASource= in mode 2.
  static constexpr Code kPaper[] = {
      {1, u"USL "},   {3, u"LDG "},   {4, u"LDG "},   {5, u"LGL "},   {6, u"STA"},    {7, u"EXC "},   {8, u"A3P "},
      {9, u"A4P "},   {11, u"A5P "},  {12, u"B4P "},  {13, u"B5  "},  {20, u"E10 "},  {27, u"EDL "},  {31, u"EC6 "},
      {263, u"EA2 "}, {266, u"4X6 "}, {267, u"5X8 "}, {268, u"A6  "}, {269, u"PCD "}, {270, u"EJ3 "}, {271, u"EJ4 "},
      {272, u"PCH "}, {273, u"CUS "}, {274, u"USB "}, {275, u"A4B "}, {282, u"SUP "}, {283, u"NOB"},  {284, u"KAK"},
      {285, u"OFK"}};
  line.Label(u"PaperSize=");
  line.Add(Lookup(kPaper, page.paperSize, u"PS? "));
  static constexpr Code kSource[] = {{4, u"MSF "}, {9, u"SSF "}};
  line.Label(u"Source=");
  line.Add(Lookup(kSource, page.pageWord24, u"CSF "));
  const bool mirror = dc.mirror != 0;
  static constexpr Code kMedia[] = {
      {1, u"LXP "},    {14, u"IRO "},    {1039, u"2SP "},  {3072, u"PLN "},  {4100, u"TRN "},  {4102, u"BAK "},
      {4357, u"TRP "}, {4615, u"MRR "},  {4872, u"MRP "},  {11275, u"TKP "}, {12300, u"TKG "}, {16394, u"KOD "},
      {17417, u"PHO "}, {53261, u"PPH "}, {61443, u"TPH "}};
  line.Label(u"PaperType=");
  // 4098 is not in the table because its text depends on mirroring too.
  line.Add(page.media == 4098 ? (mirror ? u"BPF " : u"GLY ") : Lookup(kMedia, page.media, u"MT? "));
  line.Format(u"Copies=%d ", dc.copyCount);
  if (dc.multiCopy != 0)
    line.Add(line.labels() ? u"Ordered=1 " : u"OP=1 ");
  else
    line.Add(line.labels() ? u"Ordered=0 " : u"OP=0 ");
  SpecialFeature(dc, line);
  line.Format(u"Mirror=%d ", mirror ? 1 : 0);
  line.Format(u"PgBdr=%d ", dc.pageFrame != 0 ? 1 : 0);
  static constexpr Code kDuplex[] = {{1, u"None "}, {2, u"LE "}, {3, u"SE "}};
  line.Add(u"MDup=");
  line.Add(Lookup(kDuplex, dc.duplexMode, u"?? "));
  line.Label(u"Halftoning=");
  const uint32_t ht = page.halftoning;
  line.Add(ht == 0 ? u"PAT " : ht == 1 ? u"CLU " : ht <= 6 ? u"SCA " : ht == 7 ? u"PDE " : ht == 8 ? u"DN? " : u"DM? ");
  static constexpr Code kIntensity[] = {{0, u"LTS "}, {1, u"LTR "}, {2, u"MED "}, {3, u"DKR "}, {4, u"DKS "}};
  line.Label(u"Intensity=");
  line.Add(Lookup(kIntensity, page.intensity, u"IN? "));
  static constexpr Code kPens[] = {{20, u"BLK  "}, {21, u"CMY  "}, {22, u"KCMY "}, {24, u"MDL "}};
  line.Label(u"PenSet=");
  line.Add(Lookup(kPens, page.modeSelector, u"PM?  "));
  static constexpr Code kColours[] = {{10, u"Low "}, {11, u"Med "}, {12, u"Hi "}};
  line.Add(u"NumClrs=");
  line.Add(Lookup(kColours, page.contentClass, u"? "));
  // All three must hold: bit 15 of the media code, quality 0 and the context's 600 dpi setting.
  // 53261 (0xD00D) has the bit, 16394 (0x400A) does not.
  const bool report600 = (page.media & 0x8000) != 0 && page.quality == 0 && dc.report600Dpi != 0;
  line.Add(report600 ? u"Report=600dpi " : u"Report=300dpi ");

  PrintModeItems(page, line);

  line.Add(dc.savePages != 0 ? u"Spool=ON " : u"Spool=OFF ");
  // A spool file wins over a spill handle. A negative size is raised to 0 first, as -1 made
  // unsigned would print 4294967295.
  if (dc.spoolFile)
    line.FormatUnsigned(u"SpoolSize=%ul ", unsigned(std::max<int32_t>(SFGetSize(dc.spoolFile), 0)));
  else if (dc.spillHandle != 0 && dc.spillHandle != -1)
    line.FormatUnsigned(u"RBPASize=%ul ", dc.spillLength);
  else
    line.Add(u"SpoolSize=0");
  line.Add(u" with ");
  line.Add(kProductName);
  line.Add(u" ");
  line.Add(u"v11.0");

  if (systemItems) {
    line.Add(dc.upscaling != 0 ? u"Refina=TRUE " : u"Refina=FALSE ");
    if (CSGetOSVersion() == kCSWinNT) {
      line.Add(u"OS=WinNT");
      std::u16string computer;
      if (ComputerName(&computer)) {
        line.Add(u" ComputerName= ");
        line.Add(computer);
      }
    }
    uint32_t counters[DDIProfiler::kKinds];
    std::memcpy(counters, page.callCounts, sizeof counters);  // the page record is packed
    for (uint32_t i = 0; i < DDIProfiler::kKinds; ++i) {
      if (counters[i] == 0) continue;
      char16_t text[80];
      line.Add(u" ");
      line.Add(DDIProfiler::GetResultString(i, counters, text, 80));
    }
  }
  return line.text();
}

}  // namespace teststmp
