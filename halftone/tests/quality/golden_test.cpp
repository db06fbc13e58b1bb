// Fingerprints of the output planes for a photograph-like picture under
// each algorithm with one, four and six dyes. Any change of output, wanted
// or not, shows here first: when it is wanted, look at the pictures the
// halftoning tool makes and then take the new fingerprints printed below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "halftone/tests/quality/quality_fixture.h"

namespace {

using ht_test::Config;

// Sky, a disc of skin tone, grass with grain and a dark shadow: smooth
// ramps, edges, saturated and near-neutral colour, and white margins.
ht_page::Image Photo() {
  ht_page::Image img(96, 48);
  uint32_t seed = 12345;
  auto grain = [&] {
    seed = seed * 1103515245u + 12345u;
    return int(seed >> 16 & 15) - 8;
  };
  for (int y = 0; y < img.height; ++y)
    for (int x = 4; x < img.width - 4; ++x) {
      int r = 120 + y * 2, g = 170 + y, b = 235;                                   // sky
      if (y >= 30) r = 60 + grain(), g = 130 + x / 2 + grain(), b = 40 + grain();  // grass
      const double dx = x - 60, dy = y - 20;
      if (dx * dx + dy * dy < 120) r = 225, g = 180 - int(dy), b = 150;  // face
      if (x < 20 && y > 10) r = g = b = 20 + x;                          // shadow
      img.Set(x, y, uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)), uint8_t(std::clamp(b, 0, 255)));
    }
  return img;
}

struct Golden {
  const char* name;
  Config config;
  int32_t status;
  uint64_t fingerprint;
};

Config Mode(Config f, int32_t algorithm, uint16_t input_res = 300, int32_t quality = kHTNormal) {
  f->algorithm = algorithm;
  f->printQuality = quality;
  f->inputResX = f->inputResY = input_res;
  if (f->dyeCount == 6) f->productType = kHTZephra;
  return f;
}

class GoldenOutput : public ht_quality::QualityTest {
 protected:
  // Six dyes take their light inks from media tables, which the shipped
  // library does not carry: these are made here, a ramp of each ink over
  // the colour cube from none to full (cyan, magenta and yellow; light cyan
  // and light magenta at half, black where all three are dark).
  void SetUp() override {
    QualityTest::SetUp();
    std::vector<uint8_t> first(9 * 9 * 9 * 4), second(first.size());
    auto ramp = [](int n) { return uint32_t(std::min(255, 32 * (8 - n))); };
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j)
        for (int k = 0; k < 9; ++k) {
          const size_t n = size_t((i * 9 + j) * 9 + k) * 4;
          const uint32_t a = ramp(i), b = ramp(j), c = ramp(k), dark = std::min({a, b, c});
          const uint32_t v = a << 20 | b << 10 | c, w = a / 2 << 20 | b / 2 << 10 | dark;
          std::memcpy(&first[n], &v, 4);
          std::memcpy(&second[n], &w, 4);
        }
    UseChangedTables({{172, first}, {173, second}});
  }
};

TEST_F(GoldenOutput, PlanesKeepTheirFingerprints) {
  using ht_test::FourDyes;
  using ht_test::OneDye;
  using ht_test::SixDyes;
  const Golden cases[] = {
      {"Bayer, one dye", Mode(OneDye(300, 300), kHTBayer), kHTOk, 0x71832ff66feffe0dull},
      {"Bayer, four dyes", Mode(FourDyes(300, 300, 300, 300, 4), kHTBayer), kHTOk, 0x7b6a5575ca623010ull},
      {"Bayer, six dyes", Mode(SixDyes(300, 300, 300, 300), kHTBayer), kHTOk, 0x660ff5325629bfe9ull},
      {"error diffusion, one dye", Mode(OneDye(600, 600), kHTErrorDiffusion), kHTOk, 0x6d535764228769d1ull},
      {"error diffusion, four dyes", Mode(FourDyes(300, 300, 300, 300), kHTErrorDiffusion), kHTOk,
       0xd2ea94e304774dfdull},
      {"error diffusion, six dyes", Mode(SixDyes(300, 300, 300, 300), kHTErrorDiffusion), kHTOk, 0x6d51ea770d73033bull},
      {"dot spacing, one dye", Mode(OneDye(600, 600), kHTSpringsFED, 600), kHTOk, 0x5a7a9a3d35348693ull},
      {"dot spacing, four dyes", Mode(FourDyes(600, 600, 600, 600, 4), kHTSpringsFED), kHTOk, 0xb9de5e427fffa045ull},
      {"dot spacing, six dyes", Mode(SixDyes(600, 600, 600, 600), kHTSpringsFED), kHTOk, 0x113ebfc79be8c8f9ull},
      {"plane pair, one dye (refused)", Mode(OneDye(600, 600, 4), kHTPlaneDependentFED), kHTError,
       0xcbf29ce484222325ull},
      {"plane pair, four dyes", Mode(FourDyes(600, 600, 600, 600, 4), kHTPlaneDependentFED), kHTOk,
       0xde735185f2ebdf15ull},
      {"plane pair, eight levels", Mode(FourDyes(600, 600, 600, 600, 8), kHTPlaneDependentFED, 600), kHTOk,
       0x79378daffa6863c0ull},
      {"plane pair, six dyes, best", Mode(SixDyes(300, 300, 300, 300), kHTPlaneDependentFED, 300, kHTBest), kHTOk,
       0xb361b4c9f50536e2ull},
  };
  const ht_page::Image photo = Photo();
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.name);
    const ht_page::Result r = ht_page::Halftone(photo, g.config.c);
    const uint64_t got = ht_page::Fingerprint(r.bytes);
    std::printf("golden, %-30s status %5d, %6zu bytes, fingerprint 0x%016" PRIx64 "\n", g.name, r.status,
                r.bytes.size(), got);
    EXPECT_EQ(r.status, g.status);
    EXPECT_EQ(got, g.fingerprint);
    if (g.status == kHTOk) {
      size_t dots = 0;
      for (uint8_t b : r.bytes) dots += size_t(__builtin_popcount(b));
      EXPECT_GT(dots, r.bytes.size()) << "the picture prints";
    }
  }
}

}  // namespace
