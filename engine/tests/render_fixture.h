/*
 * Drives a print job through the renderer and keeps what comes out at the encapsulator for the
 * tests to compare. The fixture installs its factories, creates the job and sets page defaults; a
 * test then makes its bands and calls Open, StartPage, Band, EndPage and Close. Rows and planes
 * collect in the latest recorder, which is reached through a global pointer because the factory is
 * a plain function. That pointer and the active log are shared state, so only one such fixture can
 * be live at a time.
 */
#pragma once
// Test support for the band renderer: an encapsulator that keeps every row
// announcement and plane it is sent, a print-mode builder, and a fixture
// whose printer "Office" has an open job behind the real band renderer,
// with either the tests' own halftoning library or the real one.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "comsvc/cs_module.h"
#include "engine/tests/vp_fixture.h"
#include "engine/vp_api.h"
#include "engine/vp_renderer.h"
#include "halftone/ht_types.h"
#include "platform/testing/root_fixture.h"

namespace rendertest {

// The bytes are a copy, so they stay valid when the renderer reuses its buffer. The row pointer is
// the address as it was passed, good for comparing but not for reading later.
struct SentPlane {
  uint16_t index;
  uint32_t dirty;
  std::vector<uint8_t> bytes;
  const uint8_t* row;
};

// One announced row, with the planes that followed it until the next announcement.
struct SentRow {
  uint16_t planes, firstColour;
  int16_t value;
  uint32_t flags;
  std::vector<SentPlane> sent;
};

// Two capital digits per byte with nothing between them: 0x0A, 0xFF becomes "0AFF".
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) std::snprintf(b, sizeof b, "%02X", v), s += b;
  return s;
}

// Keeps the rows a renderer sends, besides the recording encapsulator's log.
class RowRecorder : public vptest::RecordingEncapsulator {
 public:
  using RecordingEncapsulator::RecordingEncapsulator;
  int32_t StartRasterRow(DeviceContext* c, uint16_t planes, uint16_t first, int16_t* value, uint32_t flags) override {
    // The value is copied before the base call, which gets the pointer and could change it.
    rows.push_back({planes, first, *value, flags, {}});
    return RecordingEncapsulator::StartRasterRow(c, planes, first, value, flags);
  }
  int32_t SendRasterPlane(DeviceContext* c, const uint8_t* bytes, uint32_t count, uint32_t dirty,
                          uint16_t plane) override {
    // A plane that arrives before any row is not kept here, but it still goes to the base class.
    if (!rows.empty()) rows.back().sent.push_back({plane, dirty, std::vector<uint8_t>(bytes, bytes + count), bytes});
    return RecordingEncapsulator::SendRasterPlane(c, bytes, count, dirty, plane);
  }
  int32_t SetGraphicsMode(DeviceContext* c, PUBLICPAGEDATA* p, const uint8_t* mode, uint32_t r) override {
    // Reads 50 bytes, so the mode record must be at least that long. A later call replaces the
    // earlier copy.
    graphicsMode.assign(mode, mode + 50);
    return RecordingEncapsulator::SetGraphicsMode(c, p, mode, r);
  }
  std::vector<SentRow> rows;
  std::vector<uint8_t> graphicsMode;
};

// The static inside an inline function is one object for the whole program, so every source file
// that includes this header sees the same pointer. It does not own the recorder.
inline RowRecorder*& LastRecorder() {
  static RowRecorder* r = nullptr;
  return r;
}

// The active log must be set before this runs, as the recorder is built on it. With several calls
// only the newest recorder can be reached.
inline int32_t MakeRowRecorder(DeviceEncapsulator** out, PrinterCaps*, const char16_t*, const char16_t*) {
  LastRecorder() = new RowRecorder(vptest::ActiveLog());
  *out = LastRecorder();
  return 0;
}

// A print-mode record written field by field.
struct ModeBuilder {
  PrintMode mode{};
  // Stores the low byte first: U16(4, 600) puts 0x58 at 4 and 0x02 at 5. Returning the builder
  // lets calls be chained.
  ModeBuilder& U16(size_t at, uint16_t v) {
    mode.bytes[at] = uint8_t(v), mode.bytes[at + 1] = uint8_t(v >> 8);
    return *this;
  }
  ModeBuilder& U32(size_t at, uint32_t v) { return U16(at, uint16_t(v)).U16(at + 2, uint16_t(v >> 16)); }
  ModeBuilder& Black(uint16_t x, uint16_t y) { return U16(4, x).U16(6, y); }
  ModeBuilder& Colour(uint16_t x, uint16_t y, uint16_t format) { return U16(10, x).U16(12, y).U16(14, format); }
  ModeBuilder& BlackPlanes(uint32_t mode_value) { return U32(22, mode_value); }
  // Plane records are 10 bytes each from offset 48, so plane 1 starts at 58. The count at 46 is
  // only ever raised, which lets planes be set in any order: plane 2 first makes it 3, and plane 0
  // afterwards leaves it at 3.
  ModeBuilder& Plane(int i, uint32_t kind, uint16_t x, uint16_t y, uint16_t depth) {
    const size_t at = 48 + 10 * size_t(i);
    U32(at, kind).U16(at + 4, x).U16(at + 6, y).U16(at + 8, depth);
    if (mode.bytes[46] < i + 1) U16(46, uint16_t(i + 1));
    return *this;
  }
};

// Functions of the tests' halftoning library, looked up once it is loaded.
struct FakeHT {
  // These pointers are null unless UseFake is true, and they are valid only while the library
  // stays loaded.
  void (*Reset)();
  void (*Answer)(const char*, int32_t);
  const char* (*Log)();
  void (*Config)(uint8_t*, THTDye*);
  uint16_t (*RasterRows)(const uint8_t**);
};

// Helpers return the renderer's status instead of asserting it, so a test can also expect a
// failure.
class RenderTest : public enginetest::EngineTest {
 protected:
  // Whether the tests' own halftoning library stands in for the real one.
  virtual bool UseFake() const { return true; }

  void SetUp() override {
    EngineTest::SetUp();
    // The log and both factories go in before the job is created, so that whatever the job builds
    // through them is the tests' own.
    vptest::ActiveLog() = &log;
    previousEnc_ = SetEncapsulatorFactory(MakeRowRecorder);
    previousRenderer_ = SetJobRendererFactory(MakeVPRenderer);
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove(win::DriversDir() / "watcher", ec);
    if (UseFake()) {
      // The copy fails if the target exists, so an old library is removed first. The copy sets the
      // error code anew, so only its own result is checked.
      fs::remove(win::DriversDir() / "libdotscrn.so", ec);
      fs::copy_file(testing_support::TestBinDir() / "libprncore_fake_dotscrn.so", win::DriversDir() / "libdotscrn.so",
                    ec);
      ASSERT_FALSE(ec) << ec.message();
      ASSERT_EQ(CSLoadLibrary(u"DOTSCRN.DLL", &fakeModule_), 0);
      // Taking one pointer off the type of fn gives the field's own type, so one lambda serves all
      // five signatures.
      auto get = [&](const char* name, auto** fn) {
        void* entry = nullptr;
        ASSERT_EQ(CSGetProcAddress(fakeModule_, name, &entry), 0) << name;
        *fn = reinterpret_cast<std::remove_pointer_t<decltype(fn)>>(entry);
      };
      get("FakeHTReset", &fake.Reset);
      get("FakeHTAnswer", &fake.Answer);
      get("FakeHTLog", &fake.Log);
      get("FakeHTConfig", &fake.Config);
      get("FakeHTRasterRows", &fake.RasterRows);
      fake.Reset();
    }
    AddPrinter(u"Office", u"LPT1:", u"Brevant 600");
    DCSETUP s{};
    s.xRes = s.yRes = 600;
    s.paperSize1 = s.paperSize2 = 1;
    s.copyCount = 1;
    ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &job, u"Office", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
    job.driverMode = kBackEnd;
    job.dotwellIndex = 8;
    // Borrowed from the job; it must not be used once the job is destroyed.
    vp = job.printer;
    ASSERT_NE(vp, nullptr);
    page.paperIndex = 1;
    page.orientation = 1;
    page.quality = 1;
    page.intensity = 2;
    page.halftoning = 2;
  }
  void TearDown() override {
    // The bands were made with the job's context, so they go before it. The library is let go only
    // after the job, whose renderer may still use it, and the factories and log are put back last.
    colour.reset();
    black.reset();
    DCDestroy(&job, kDCRelease);
    if (fakeModule_) CSFreeLibrary(fakeModule_);
    SetJobRendererFactory(previousRenderer_);
    SetEncapsulatorFactory(previousEnc_);
    vptest::ActiveLog() = nullptr;
    LastRecorder() = nullptr;
    EngineTest::TearDown();
  }

  int32_t Open() {
    uint32_t handle = 0;
    const int32_t status = VPOpenJob(vp, &job, &handle);
    // The handle is kept even when opening fails, so Close passes on whatever the call left there.
    handle_ = handle;
    return status;
  }
  int32_t Close() { return VPCloseJob(vp, &job, handle_); }

  // Bands of the test's size; white.
  void MakeColour(uint16_t width, uint16_t height, uint8_t planes, uint8_t bits) {
    int32_t status = 0;
    // A constructor cannot return a status, so it reports through the pointer and is checked right
    // after.
    colour = std::make_unique<BITMAP_OBJ>(&job, width, height, planes, bits, 0, &status, 0xFF, 1);
    ASSERT_EQ(status, 0);
  }
  void MakeBlack(uint16_t width, uint16_t height) {
    int32_t status = 0;
    black = std::make_unique<BITMAP_OBJ>(&job, width, height, 1, 1, 0, &status, 0xFF, 1);
    ASSERT_EQ(status, 0);
  }
  static uint8_t* Row(BITMAP_OBJ* b, uint32_t row, uint32_t plane = 0) {
    // The planes of a row lie one after another. With 3 planes of 8 bytes, row 2, plane 1 is at (2
    // * 3 + 1) * 8 = 56.
    return b->header->bits + (size_t(row) * b->header->planes + plane) * b->header->widthBytes;
  }

  // Page start with the band bitmaps as the context's current bands.
  int32_t StartPage(const PrintMode& mode, uint16_t cx, uint16_t cy, uint16_t bx, uint16_t by) {
    // The bands must be made before this, since the context and the graphics mode take their
    // pointers here. The first negative status ends the sequence and is returned.
    page.printMode = mode;
    job.colourBand = colour.get();
    job.blackBand = black.get();
    int32_t st = VPStartPage(vp, &job, &page, 1, 1, 0, 600, 600);
    if (st >= 0) st = VPTopOfPage(vp, &job, &page);
    if (st >= 0) st = VPSetGraphicsMode(vp, &job, &page, colour.get(), cx, cy, black.get(), bx, by);
    return st;
  }
  // Colour and black start at the same top row. Only the first of the two next-row results is
  // handed back.
  int32_t Band(uint16_t top, uint16_t cx, uint16_t cy, uint16_t bx, uint16_t by, uint16_t* next = nullptr) {
    uint16_t n1 = 0, n2 = 0;
    const int32_t st = VPReceiveBitmaps(vp, &job, &page, 0, top, colour.get(), cx, cy, nullptr, 0, top, black.get(),
                                        bx, by, &n1, &n2);
    if (next) *next = n1;
    return st;
  }
  int32_t EndPage() { return VPEndPage(vp, &job, nullptr, nullptr); }
  // Rows pile up over bands and pages until a test clears them; a recorder must exist by then.
  std::vector<SentRow>& Rows() { return LastRecorder()->rows; }

  vptest::CallLog log;
  DeviceContext job;
  VirtualPrinter* vp = nullptr;
  PUBLICPAGEDATA page{};
  std::unique_ptr<BITMAP_OBJ> colour, black;
  FakeHT fake{};

 private:
  EncapsulatorFactory previousEnc_ = nullptr;
  JobRendererFactory previousRenderer_ = nullptr;
  CSModule fakeModule_ = nullptr;
  uint32_t handle_ = 0;
};

}  // namespace rendertest
