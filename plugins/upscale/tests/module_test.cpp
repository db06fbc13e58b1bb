/*
 * Runs the doubling through the loaded module's entry point rather than by a direct call. The
 * fixture loads the module and looks up the entry before each test, and frees it afterwards. One
 * test compares overlapping first calls with a later one, the other checks the error codes.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "comsvc/cs_module.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/module.h"
#include "plugins/upscale/tests/planes.h"

namespace {

using testing_support::RootTest;

// A textured picture: a gradient crossed by a few hard edges, so that every
// path of the doubling runs.
void Paint(Planes& p) {
  for (int y = 0; y < p.rows(); ++y)
    for (int x = 0; x < p.columns(); ++x) {
      // The ring is a disc around column 12, row 9. At the 20 x 26 size used below every channel
      // stays within a byte: red peaks at 230.
      const bool edge = (x * 3 + y * 5) % 23 < 9, ring = (x - 12) * (x - 12) + (y - 9) * (y - 9) < 40;
      p.Set(y, x, uint8_t(edge ? 230 : 20 + 7 * x), uint8_t(ring ? 30 : 90 + 5 * y), uint8_t((x * y) % 97 + (edge ? 120 : 0)));
    }
}

class UpscaleModule : public RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    // A module already loaded could have its tables made, and the overlapping calls would then no
    // longer be the first.
    ASSERT_EQ(win::Module::LoadCount(u"UPSCALE.DLL"), 0) << "the tables must be made by this test's calls";
    ASSERT_EQ(CSLoadLibrary(u"UPSCALE.DLL", &module_), 0);
    void* entry = nullptr;
    ASSERT_EQ(CSGetProcAddress(module_, kDoRefinaEntry, &entry), 0);
    doRefina_ = reinterpret_cast<DoRefinaFn>(entry);
  }
  void TearDown() override {
    // The handle is still null when loading failed in SetUp.
    if (module_) CSFreeLibrary(module_);
    RootTest::TearDown();
  }
  CSModule module_ = nullptr;
  DoRefinaFn doRefina_ = nullptr;
};

TEST_F(UpscaleModule, ThreadsWhoseFirstCallsOverlapGetTheSameOutput) {
  Planes in(20, 26);
  Paint(in);
  const REFINAIMAGE input = in.Image();
  Planes a(32, 44), b(32, 44), later(32, 44);
  // Holds each thread until both have arrived, so that neither call can finish before the other
  // thread has started.
  std::latch start(2);
  int32_t ra = -1, rb = -1;
  auto run = [&](Planes& out, int32_t* result) {
    const REFINAIMAGE o = out.Image();
    start.arrive_and_wait();
    *result = doRefina_(&input, &o, "test");
  };
  std::thread ta(run, std::ref(a), &ra), tb(run, std::ref(b), &rb);
  ta.join();
  tb.join();
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(rb, 0);
  const REFINAIMAGE o = later.Image();
  ASSERT_EQ(doRefina_(&input, &o, nullptr), 0);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(a.plane(p), b.plane(p)) << p;
    EXPECT_EQ(a.plane(p), later.plane(p)) << p;
  }
}

TEST_F(UpscaleModule, RefusesMissingPicturesAndShortOutputs) {
  // An 8 x 8 input needs 2 x 8 - 8 = 8 rows, so 7 is one short.
  Planes in(8, 8), out(7, 8);
  const REFINAIMAGE i = in.Image(), o = out.Image();
  EXPECT_EQ(doRefina_(nullptr, &o, nullptr), -4);
  EXPECT_EQ(doRefina_(&i, &o, nullptr), -14);
}

}  // namespace
