#pragma once
// Whole jobs as the spooler runs them: a RAW document started on a printer
// handle, the playback driver's hooks on that handle, the kernel module
// (KGRAPH, played by the engine stand-in) writing its packet stream into
// DrvSplWritePrinter, and the spooled printer stream handed to the
// simulated printer at EndDocPrinter. The virtual printer's band renderer
// is wrapped so that the test sees the pages it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/settings_store.h"
#include "engine/job_renderer.h"
#include "gfxdrv/gfxdrv_api.h"
#include "gfxdrv/tests/job_fixture.h"
#include "platform/kgre/player.h"
#include "platform/kgre/spool.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/port_output.h"
#include "platform/win/root.h"

namespace gfxtest {

struct PrintNotes {
  std::vector<std::string> calls;
  // Runs after each band the printer takes (a cancel from outside).
  void (*afterBand)(DeviceContext*) = nullptr;
};

inline PrintNotes& Printed() {
  static PrintNotes notes;
  return notes;
}

// The virtual printer's own band renderer, with each page start and end
// noted.
class NotingRenderer final : public JobRenderer {
 public:
  explicit NotingRenderer(JobRenderer* real) : real_(real) {}
  ~NotingRenderer() override { delete real_; }
  int32_t StartPage(DeviceContext* c, PUBLICPAGEDATA* p, uint16_t n, int32_t last, uint32_t value, uint16_t x,
                    uint16_t y) override {
    Printed().calls.push_back("page " + std::to_string(n));
    return real_->StartPage(c, p, n, last, value, x, y);
  }
  int32_t TopOfPage(DeviceContext* c, PUBLICPAGEDATA* p) override { return real_->TopOfPage(c, p); }
  int32_t SetGraphicsMode(DeviceContext* c, PUBLICPAGEDATA* p, const BandInput& a, const BandInput& b) override {
    return real_->SetGraphicsMode(c, p, a, b);
  }
  int32_t ReceiveBitmaps(DeviceContext* c, PUBLICPAGEDATA* p, const BandInput& a, const BandInput& b, uint16_t* n1,
                         uint16_t* n2) override {
    const int32_t st = real_->ReceiveBitmaps(c, p, a, b, n1, n2);
    if (Printed().afterBand) Printed().afterBand(c);
    return st;
  }
  int32_t ReceiveBlankBand(DeviceContext* c, uint16_t h) override { return real_->ReceiveBlankBand(c, h); }
  int32_t ReceiveRaster(DeviceContext* c, const RasterRows& r) override { return real_->ReceiveRaster(c, r); }
  int32_t ReceiveText(DeviceContext* c, const TEXTLISTELM* e, int32_t f) override {
    return real_->ReceiveText(c, e, f);
  }
  int32_t EndPage(DeviceContext* c) override {
    Printed().calls.push_back("end");
    return real_->EndPage(c);
  }

 private:
  JobRenderer* real_;
};

inline JobRendererFactory& RealRenderer() {
  static JobRendererFactory factory = nullptr;
  return factory;
}

inline int32_t MakeNotingRenderer(JobRenderer** out, DeviceContext* c, DeviceEncapsulator* e) {
  JobRenderer* real = nullptr;
  const int32_t st = RealRenderer()(&real, c, e);
  *out = real ? new NotingRenderer(real) : nullptr;
  return st;
}

// The spooler between the kernel module and the playback driver.
class HookSpooler final : public kgre::SpoolSink {
 public:
  kgre::BOOL Write(const void* data, uint32_t bytes, uint32_t* written) override {
    const kgre::BOOL r = DrvSplWritePrinter(job, data, bytes, written);
    results.push_back(r);
    return r;
  }
  SplJob job = nullptr;
  std::vector<kgre::BOOL> results;
};

inline void StoreCommon(const char16_t* key, uint16_t value) {
  int32_t st = 0;
  DriverSettings common(&st, u"Common");
  ASSERT_EQ(st, 0);
  common.StoreWord(key, value);
}

inline std::vector<std::filesystem::path> SpoolFilesLeft() {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(win::RuntimeRoot(), ec))
    if (e.path().filename().string().rfind("~CVK", 0) == 0) found.push_back(e.path());
  return found;
}

// A job on "Desk" (LPT1): Begin starts the spooler's document and the
// hooks' job, Finish ends both and answers the bytes the printer got.
class SpooledJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    AddPrinter(u"Desk", u"LPT1:");
    StoreCommon(u"Options", 0);  // no summary, preview or notice unless a test asks
    Printed() = {};
    RealRenderer() = SetJobRendererFactory(MakeNotingRenderer);
  }
  void TearDown() override {
    if (spooler_.job) Finish();
    SetJobRendererFactory(RealRenderer());
    JobTest::TearDown();
  }

  DeviceContext* Begin() {
    EXPECT_NE(spl::OpenPrinterW(u"Desk", &printer_, nullptr), 0);
    spl::DOC_INFO_1W info{u"Doc", nullptr, u"RAW"};
    job_id_ = spl::StartDocPrinterW(printer_, 1, reinterpret_cast<const uint8_t*>(&info));
    EXPECT_NE(job_id_, 0u);
    spooler_.job = DrvSplStartDoc(printer_, job_id_);
    return static_cast<DeviceContext*>(spooler_.job);
  }
  // The kernel module prints `pages` pages with the device mode: empty, or
  // each with what `draw` puts on it.
  bool PlayPages(const Bytes& devmode, size_t pages,
                 const std::function<void(const kgre::GdiInfo&, kgre::Page&)>& draw = {}) {
    auto driver = kgre::PrinterDriver::Load(u"KGRAPH");
    EXPECT_TRUE(driver);
    if (!driver) return false;
    kgre::PrinterDevice device(*driver, &spooler_);
    EXPECT_TRUE(device.Enable(devmode.data()));
    kgre::Document doc;
    doc.name = u"Doc";
    doc.job_id = job_id_;
    doc.pages.resize(pages);
    if (draw)
      for (kgre::Page& page : doc.pages) draw(device.gdi(), page);
    const bool played = device.Play(doc);
    device.Disable();
    return played;
  }
  // DrvSplEndDoc, then (unless `close` is false) DrvSplClose and the
  // spooler's end of the document.
  void EndDoc() { DrvSplEndDoc(spooler_.job); }
  // A job the driver gave up ends failed, as given up by its driver.
  std::vector<uint8_t> Finish(bool printed = true) {
    DrvSplClose(spooler_.job);
    spooler_.job = nullptr;
    if (printed) {
      EXPECT_NE(spl::EndDocPrinter(printer_), 0);
    } else {
      EXPECT_EQ(spl::EndDocPrinter(printer_), 0);
      EXPECT_EQ(spl::GetLastError(), uint32_t{spl::ERROR_PRINT_CANCELLED});
    }
    spl::ClosePrinter(printer_);
    const auto file = spl::SimulatedPrinterDir(u"LPT1") / ("job-" + std::to_string(job_id_) + ".prn");
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  size_t PagesPrinted() const {
    size_t n = 0;
    for (const auto& c : Printed().calls) n += c.rfind("page ", 0) == 0;
    return n;
  }

  HookSpooler spooler_;
  spl::HANDLE printer_ = nullptr;
  uint32_t job_id_ = 0;
};

}  // namespace gfxtest
