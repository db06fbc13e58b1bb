/*
 * Turns a DeviceContext into a block of kDCStoredSize bytes and back. DCEncode and DCDecode each
 * wrap the block in a Writer or Reader and pass it to the shared template Fields, which names
 * every stored member with its byte offset. Numbers are stored low byte first and pointers as
 * zero, so a decoded context has its names and settings but no printer, pools or page data.
 */
#include <cstring>
#include <type_traits>

#include "engine/dev_cont.h"

namespace {

// Writes each field at its offset of the stored form.
class Writer {
 public:
  // Clearing the block first gives bytes that no field covers, such as 18 to 21 after jobData's
  // slot, the value 0 instead of leftovers from the caller's buffer.
  explicit Writer(uint8_t* out) : out_(out) { std::memset(out_, 0, kDCStoredSize); }
  template <class T>
  void Num(size_t at, const T& v) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    const U u = static_cast<U>(v);
    // Going byte by byte makes the machine's byte order and odd offsets such as 2113 irrelevant:
    // 0x1234 at offset 2 becomes 34 at 2 and 12 at 3.
    for (size_t i = 0; i < sizeof(T); ++i) out_[at + i] = static_cast<uint8_t>(u >> (8 * i));
  }
  template <size_t N>
  void Text(size_t at, const char16_t (&text)[N]) {
    for (size_t i = 0; i < N; ++i) Num(at + 2 * i, static_cast<uint16_t>(text[i]));
  }
  // A reference lives only in memory.
  template <class P>
  void Ref(size_t at, P* const&) {
    // Four bytes whatever a pointer's size in memory, since neighbouring slots such as 2016 and
    // 2020 lie four apart.
    Num(at, uint32_t{0});
  }

 private:
  uint8_t* out_;
};

// Reads each field from its offset; references come back null.
class Reader {
 public:
  explicit Reader(const uint8_t* in) : in_(in) {}
  template <class T>
  void Num(size_t at, T& v) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U u = 0;
    // The cast to U before the shift keeps the top byte of a 32-bit value out of signed
    // arithmetic.
    for (size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | U(in_[at + i]) << (8 * i));
    v = static_cast<T>(u);
  }
  template <size_t N>
  void Text(size_t at, char16_t (&text)[N]) {
    for (size_t i = 0; i < N; ++i) {
      uint16_t c = 0;
      Num(at + 2 * i, c);
      text[i] = c;
    }
    text[N - 1] = 0;  // a stored text may lack its terminator
  }
  template <class P>
  void Ref(size_t, P*& p) {
    p = nullptr;
  }

 private:
  const uint8_t* in_;
};

// The one list of the stored form's fields, for both directions.
template <class IO, class C>
void Fields(IO& io, C& c) {
  // The offsets are the format, but each width comes from the member's type in DeviceContext:
  // widening a type there can run into the next offset here.
  io.Num(0, c.callerWord);
  io.Num(2, c.version);
  io.Num(6, c.moduleHandle);
  io.Ref(14, c.jobData);
  io.Num(22, c.sizeMark);
  io.Text(24, c.modelName);
  io.Text(152, c.printerName);
  io.Text(672, c.portName);
  io.Text(928, c.outputPort);
  io.Text(1184, c.documentName);
  io.Num(1312, c.jobFailed);
  io.Num(1316, c.lastError);
  io.Num(1320, c.directSaving);
  io.Num(1324, c.savePages);
  io.Num(1328, c.callerLong);
  io.Num(1332, c.driverMode);
  io.Num(1336, c.ownerWindow);
  io.Num(1340, c.driverWord1340);
  io.Num(1344, c.jobHandle);
  io.Text(1348, c.spoolFileName);
  io.Text(1636, c.spillFileName);
  io.Num(1924, c.spillLength);
  io.Num(1928, c.spillHandle);
  io.Num(1932, c.multiCopy);
  io.Num(1934, c.copyCount);
  io.Num(1936, c.duplexMode);
  io.Num(1938, c.tileIndex);
  io.Num(1940, c.tileOriginX);
  io.Num(1942, c.tileOriginY);
  io.Num(1944, c.doubling);
  io.Num(1946, c.tileMaskSetUp);
  io.Num(1950, c.tileMaskLeft);
  io.Num(1954, c.paperSize1);
  io.Num(1956, c.pageOriginX);
  io.Num(1958, c.pageOriginY);
  io.Num(1960, c.extraOffsetX);
  io.Num(1962, c.extraOffsetY);
  io.Num(1964, c.layoutMode);
  io.Num(1966, c.enlargeFactor);
  io.Num(1968, c.paperSize3);
  io.Num(1970, c.carried1970);
  io.Num(1974, c.paperSize2);
  io.Num(1976, c.carried1976);
  io.Num(1978, c.nUpChoice);
  io.Num(1980, c.bookletOrder);
  io.Num(1982, c.mirror);
  io.Num(1986, c.pageFrame);
  io.Num(1990, c.options);
  io.Num(1994, c.word1994);
  io.Num(1998, c.word1998);
  io.Num(2002, c.suppress);
  io.Num(2006, c.pageCount);
  io.Ref(2008, c.savedPagesTail);
  io.Ref(2012, c.savedPagesHead);
  io.Ref(2016, c.printer);
  io.Ref(2020, c.document);
  io.Num(2024, c.registryValue);
  io.Num(2028, c.carried2028);
  io.Ref(2032, c.capabilities);
  io.Ref(2036, c.pool1);
  io.Ref(2040, c.pool2);
  io.Ref(2044, c.pool4);
  io.Ref(2048, c.bandPool);
  io.Ref(2052, c.keptBandPool);
  io.Ref(2056, c.spoolFile);
  io.Num(2060, c.settingsWord);
  io.Ref(2064, c.blackBand);
  io.Ref(2068, c.colourBand);
  io.Ref(2076, c.currentPage);
  io.Ref(2080, c.pageData);
  io.Num(2084, c.dotwellIndex);
  io.Num(2088, c.word2088);
  io.Num(2092, c.resetMark);
  io.Num(2100, c.word2100);
  io.Num(2104, c.grandel);
  io.Num(2108, c.word2108);
  io.Num(2112, c.byte2112);
  io.Num(2113, c.osVersion);
  io.Ref(2121, c.playbackState);
  io.Num(2125, c.penByte);
  io.Num(2126, c.carried2126);
  io.Num(2130, c.setupFlags);
  io.Num(2134, c.secondPass);
  io.Num(2138, c.upscaling);
  io.Ref(2142, c.upscaleHandle);
  io.Num(2146, c.upscalingCopy);
  io.Num(2150, c.bookletFit);
  io.Num(2154, c.largestPageWidth);
  io.Num(2158, c.largestPageHeight);
  io.Num(2162, c.copyMode);
  io.Num(2166, c.bannerPaperIndex);
  io.Num(2168, c.report600Dpi);
  io.Num(2172, c.closeFigures);
  io.Num(2176, c.duplexValue);
  io.Num(2178, c.thirdPaperTaken);
  io.Num(2182, c.lineThickening);
}

}  // namespace

void DCEncode(const DeviceContext& context, uint8_t (&stored)[kDCStoredSize]) {
  Writer w(stored);
  Fields(w, context);
}

// Nulls the context's pointers without freeing what they pointed to, so a context that still owns
// pools or a printer must be released first. The stored sizeMark is not checked here; DCGetVP,
// DCReset and DCDestroy refuse a context whose mark is not kDCStoredSize.
void DCDecode(const uint8_t (&stored)[kDCStoredSize], DeviceContext* context) {
  if (!context) return;
  Reader r(stored);
  Fields(r, *context);
}
