// The library's generated tables: the ones given in full are exact, the
// authored ones have the shape and the properties their users rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "halftone/tests/ht_fixture.h"
#include "platform/testing/program_run.h"
#include "platform/win/process.h"

using namespace dotscrn;
using ht_test::BuiltTable;

namespace {

int16_t Entry16(const std::vector<uint8_t>& t, size_t index) {
  return static_cast<int16_t>(t[2 * index] | t[2 * index + 1] << 8);
}

TEST(Tables, BayerMatrixIsTheStandardRecursiveOne) {
  auto m = BuiltTable(kResBayer);
  ASSERT_EQ(m.size(), 68u);
  EXPECT_EQ((std::vector<uint8_t>(m.begin(), m.begin() + 4)), (std::vector<uint8_t>{7, 3, 0, 0}));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The recursive Bayer index is the bit-reversed interleave of
      // x XOR y (low bits) and y.
      int v = 0;
      for (int b = 0; b < 3; ++b) v |= (((x ^ y) >> b) & 1) << (2 * b) | ((y >> b) & 1) << (2 * b + 1);
      int index = 0;
      for (int b = 0; b < 6; ++b) index |= ((v >> b) & 1) << (5 - b);
      EXPECT_EQ(m[4 + y * 8 + x], 4 * index + 2) << x << "," << y;
    }
  EXPECT_EQ((std::vector<uint8_t>(m.begin() + 4, m.begin() + 12)),
            (std::vector<uint8_t>{2, 130, 34, 162, 10, 138, 42, 170}));
}

TEST(Tables, BlueNoiseMatrixHoldsEveryThresholdEvenlyAndSpreadsItsDots) {
  auto m = BuiltTable(kResBlueNoise);
  ASSERT_EQ(m.size(), 16388u);
  EXPECT_EQ((std::vector<uint8_t>(m.begin(), m.begin() + 4)), (std::vector<uint8_t>{127, 7, 64, 1}));
  std::map<int, int> count;
  for (size_t i = 4; i < m.size(); ++i) ++count[m[i]];
  ASSERT_EQ(count.size(), 255u);
  EXPECT_EQ(count.begin()->first, 1);
  EXPECT_EQ(count.rbegin()->first, 255);
  for (auto [threshold, n] : count) EXPECT_TRUE(n == 64 || n == 65) << threshold << ": " << n;

  // In light tones the dots keep apart: at level v the nearest other dot is
  // never much closer than the spacing sqrt(255 / v) that even spreading
  // gives (white noise would put some dots side by side).
  for (int level : {4, 8, 16}) {
    std::vector<std::pair<int, int>> dots;
    for (int p = 0; p < 16384; ++p)
      if (m[4 + p] <= level) dots.push_back({p / 128, p % 128});
    double nearest = 1e9;
    for (size_t a = 0; a < dots.size(); ++a)
      for (size_t b = a + 1; b < dots.size(); ++b) {
        int dy = std::abs(dots[a].first - dots[b].first), dx = std::abs(dots[a].second - dots[b].second);
        dy = std::min(dy, 128 - dy), dx = std::min(dx, 128 - dx);
        nearest = std::min(nearest, std::hypot(dx, dy));
      }
    EXPECT_GE(nearest, 0.6 * std::sqrt(255.0 / level)) << "level " << level;
  }
}

TEST(Tables, ErrorDiffusionTablesMeetTheirAnchors) {
  auto t = BuiltTable(kResFedTables);
  ASSERT_EQ(t.size(), 1536u);
  const int first[16] = {48, 41, 22, 55, 43, 18, 40, 66, 27, 12, 32, 53, 20, 51, 32, 42};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Entry16(t, i), first[i]);
  int lo = 999, hi = -999, sum = 0;
  for (int i = 0; i < 256; ++i)
    lo = std::min<int>(lo, Entry16(t, i)), hi = std::max<int>(hi, Entry16(t, i)), sum += Entry16(t, i);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 68);
  EXPECT_NEAR(sum / 256.0, 35, 1.5);

  auto g = [&](int v) { return Entry16(t, 256 + v); };
  for (int v = 0; v <= 3; ++v) EXPECT_EQ(g(v), 16);
  EXPECT_EQ(g(4), 17);
  for (int v = 51; v < 256; ++v) EXPECT_EQ(g(v), 160);
  for (int v = 1; v < 256; ++v) EXPECT_GE(g(v), g(v - 1));

  auto s = [&](int v) { return std::pair<int, int>{Entry16(t, 512 + v) >> 8, Entry16(t, 512 + v) & 0xFF}; };
  const std::map<int, std::pair<int, int>> anchors = {{0, {28, 128}}, {2, {28, 91}},  {8, {28, 45}},
                                                      {16, {26, 32}}, {32, {17, 23}}, {48, {2, 18}},
                                                      {64, {1, 16}},  {96, {0, 13}},  {255, {0, 8}}};
  for (auto [v, gain_target] : anchors) EXPECT_EQ(s(v), gain_target) << "v " << v;
  for (int v = 1; v < 256; ++v) {
    EXPECT_LE(s(v).first, s(v - 1).first);
    EXPECT_LE(s(v).second, s(v - 1).second);
  }
}

TEST(Tables, DotSpacingTablesMeetTheirAnchors) {
  auto t = BuiltTable(kResSpringsTables);
  ASSERT_EQ(t.size(), 1536u);
  auto fed = BuiltTable(kResFedTables);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Entry16(t, i), Entry16(fed, i));  // the same noise
  auto a = [&](int v) { return Entry16(t, 256 + v); };
  auto b = [&](int v) { return Entry16(t, 512 + v) >> 8; };
  auto c = [&](int v) { return Entry16(t, 512 + v) & 0xFF; };
  EXPECT_EQ((std::vector<int>{a(0), a(1), a(2), a(3), a(4), a(5)}), (std::vector<int>{0, 0, 0, 201, 186, 173}));
  EXPECT_EQ(a(128), 38);
  EXPECT_EQ((std::vector<int>{a(253), a(254), a(255)}), (std::vector<int>{218, 336, 600}));
  EXPECT_EQ((std::vector<int>{b(0), b(1), b(2)}), (std::vector<int>{38, 36, 34}));
  EXPECT_EQ(b(128), 0);
  EXPECT_EQ(b(255), 38);
  EXPECT_EQ((std::vector<int>{c(0), c(1), c(2), c(3), c(4)}), (std::vector<int>{0, 16, 11, 9, 8}));
  EXPECT_EQ(c(255), 0);
}

TEST(Tables, InterpolationOffsetsFollowTheTetrahedralRule) {
  auto t = BuiltTable(kResInterpOffsets);
  ASSERT_EQ(t.size(), 8192u);
  for (int p = 0; p < 8; ++p)
    for (int q = 0; q < 8; ++q)
      for (int r = 0; r < 8; ++r) {
        // Corner weights in eighths: a corner (a, b, c) is reached by the
        // axes whose fraction is at least its threshold.
        const int f[3] = {p + 1, q + 1, r + 1};
        std::multiset<int> expected;
        for (int level = 0; level < 8; ++level) {
          // The level-th eighth lies in the corner made of the axes whose
          // fraction exceeds it.
          int offset = 0;
          const int stride[3] = {1156, 68, 4};
          for (int axis = 0; axis < 3; ++axis)
            if (f[axis] > level) offset += stride[axis];
          expected.insert(offset);
        }
        std::multiset<int> got;
        size_t cell = ((p * 8 + q) * 8 + r) * 8;
        for (int n = 0; n < 8; ++n) got.insert(static_cast<uint16_t>(Entry16(t, cell + n)));
        EXPECT_EQ(got, expected) << p << q << r;
      }
}

// White gives no ink, greys are balanced, every ink grows along its own
// primary and the shadows of maps with black use it.
TEST(Tables, ColourMapsAreSoundSeparations) {
  EXPECT_TRUE(BuiltTable(362).empty());
  for (uint32_t id = 350; id <= 363; ++id) {
    if (id == 362) continue;
    SCOPED_TRACE(id);
    auto m = BuiltTable(id);
    ASSERT_EQ(m.size(), kMapSize);
    auto ink = [&](int i, int j, int k, size_t which) { return m[MapOffset(i, j, k) + which]; };
    for (size_t which = 0; which < 4; ++which) EXPECT_EQ(ink(16, 16, 16, which), 0);
    for (int n = 0; n < 17; ++n) {
      EXPECT_EQ(ink(n, n, n, kInkCyan), ink(n, n, n, kInkMagenta));
      EXPECT_EQ(ink(n, n, n, kInkCyan), ink(n, n, n, kInkYellow));
    }
    for (int n = 1; n < 17; ++n) {
      EXPECT_LE(ink(n, 16, 16, kInkCyan), ink(n - 1, 16, 16, kInkCyan));
      EXPECT_LE(ink(16, n, 16, kInkMagenta), ink(16, n - 1, 16, kInkMagenta));
      EXPECT_LE(ink(16, 16, n, kInkYellow), ink(16, 16, n - 1, kInkYellow));
      EXPECT_LE(ink(n, n, n, kInkBlack), ink(n - 1, n - 1, n - 1, kInkBlack));
    }
    EXPECT_EQ(ink(0, 16, 16, kInkCyan) > 200, true);
    const bool black_free = id == 356 || id == 361;
    EXPECT_EQ(ink(0, 0, 0, kInkBlack), black_free ? 0 : 255);
    EXPECT_EQ(ink(8, 16, 16, kInkBlack), 0);  // no black in light colours
  }
}

TEST(Tables, PrintModeRecordsAreExact) {
  struct Row {
    uint32_t id;
    int black, map, curve;
  };
  const Row rows[] = {
      {450, 1, 350, 650}, {451, 1, 352, 651}, {452, 1, 352, 652}, {453, 1, 353, 653}, {454, 1, 354, 654},
      {455, 1, 355, 655}, {456, 0, 356, 650}, {457, 0, 361, 650}, {458, 1, 357, 656}, {459, 1, 358, 657},
      {460, 1, 359, 658}, {461, 1, 360, 659}, {462, 1, 359, 660}, {463, 1, 362, 661}, {464, 1, 351, 651},
      {465, 1, 352, 652}, {466, 1, 353, 653}, {467, 1, 354, 654}, {468, 1, 355, 655}, {469, 0, 356, 650},
      {470, 0, 356, 650}, {471, 1, 357, 656}, {472, 1, 357, 656}, {473, 1, 360, 659}, {474, 1, 360, 659},
      {475, 1, 362, 661}, {476, 1, 362, 661},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    auto rec = BuiltTable(row.id);
    ASSERT_EQ(rec.size(), 168u);
    // Matrices for sliders 4, 3, 2, 1, 0 in that order.
    const int weights[5] = {96, 112, 128, 144, 160};
    for (int n = 0; n < 5; ++n) {
      const int w = row.id == 450 ? 255 : weights[n];
      // Rows: C, M, Y, M+Y, C+Y, C+M, C+M+Y, K; columns C, M, Y, K.
      const int pattern[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0},
                                 {1, 0, 1, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}};
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(rec[n * 32 + r * 4 + c], pattern[r][c] * w);
    }
    EXPECT_EQ(rec[160], row.black);
    EXPECT_EQ(350 + rec[161], row.map);
    EXPECT_EQ(650 + rec[162], row.curve);
    for (int i = 163; i < 168; ++i) EXPECT_EQ(rec[i], 0);
  }
}

TEST(Tables, CurvesAndLevelTablesAreMonotone) {
  for (uint32_t id : {602u, 650u}) {
    auto c = BuiltTable(id);
    ASSERT_EQ(c.size(), 256u);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(c[v], v);
  }
  for (uint32_t id = 600; id <= 661; id = id == 604 ? 650 : id + 1) {
    SCOPED_TRACE(id);
    auto c = BuiltTable(id);
    ASSERT_EQ(c.size(), 256u);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[255], 255);
    for (int v = 1; v < 256; ++v) EXPECT_GE(c[v], c[v - 1]);
  }
  // The light slider curves raise the colour, the dark ones lower it.
  EXPECT_GT(BuiltTable(600)[128], BuiltTable(601)[128]);
  EXPECT_GT(BuiltTable(601)[128], 128);
  EXPECT_LT(BuiltTable(603)[128], 128);
  EXPECT_GT(BuiltTable(603)[128], BuiltTable(604)[128]);

  // Level tables come in sets, the top level's first: each rises with the
  // value, and a higher level never prints where a lower one would not.
  for (auto set : std::vector<std::vector<uint32_t>>{{750, 751, 752}, {753, 754}, {755, 756, 757}, {758, 759}}) {
    std::vector<std::vector<uint8_t>> tables;
    for (uint32_t id : set) tables.push_back(BuiltTable(id));
    for (size_t n = 0; n < tables.size(); ++n) {
      ASSERT_EQ(tables[n].size(), 256u);
      EXPECT_EQ(tables[n][255], tables.size() == 2 ? 254 : 255);
      for (int v = 1; v < 256; ++v) EXPECT_GE(tables[n][v], tables[n][v - 1]);
      if (n > 0) {
        for (int v = 0; v < 256; ++v) EXPECT_LE(tables[n - 1][v], tables[n][v]);
      }
    }
    EXPECT_EQ(tables.back()[0], 0);
  }
}

TEST(Tables, DiagnosticsAreOffAndAbsentTablesStayAbsent) {
  EXPECT_EQ(BuiltTable(kResDiagSwitch), (std::vector<uint8_t>{0, 0}));
  auto path = BuiltTable(kResDiagPath);
  ASSERT_EQ(path.size(), 12u);
  EXPECT_EQ(path[0], 11);
  EXPECT_EQ(std::string(path.begin() + 1, path.end()), "c:\\dwelldbg");
  std::vector<uint32_t> absent = {101, 250, 251, 362};
  for (uint32_t id = 150; id <= 153; ++id) absent.push_back(id);
  for (uint32_t id = 170; id <= 181; ++id) absent.push_back(id);
  for (uint32_t id = 477; id <= 524; ++id) {
    if (id < 488 || (id >= 490 && id < 500) || id >= 503) absent.push_back(id);
  }
  for (uint32_t id : absent) EXPECT_TRUE(BuiltTable(id).empty()) << id;
  EXPECT_FALSE(BuiltTable(760).size());
}

class TablesRun : public testing_support::RootTest {};

// The generator's seeds are fixed: a second run writes the same bytes.
TEST_F(TablesRun, TablesAreReproducible) {
  const auto out = root() / "again.res";
  std::unique_ptr<win::Process> p;
  ASSERT_EQ(win::Process::Start(testing_support::BuildDriversDir().parent_path() / "host" / "dotscrn_tables",
                                {"dotscrn_tables", out.string()}, &p),
            win::Status::Ok);
  ASSERT_EQ(p->Wait(60000), 0);
  EXPECT_EQ(win::ReadFile(out), win::ReadFile(testing_support::BuildDriversDir() / "dotscrn.res"));
}

// --help is answered, not taken for the name of the file to write.
TEST_F(TablesRun, AnswersHelpAndRefusesUnknownOptions) {
  const std::filesystem::path program = testing_support::BuildDriversDir().parent_path() / "host" / "dotscrn_tables";
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(root());
  const testing_support::ProgramRun help = testing_support::RunProgram(program, {"--help"});
  const testing_support::ProgramRun unknown = testing_support::RunProgram(program, {"--frobnicate", "x.res"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("OUTPUT.res"), std::string::npos);
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_FALSE(std::filesystem::exists(root() / "--help"));
  EXPECT_FALSE(std::filesystem::exists(root() / "x.res"));
}

}  // namespace
