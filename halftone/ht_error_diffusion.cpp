// Serpentine error diffusion. Half of each pixel's error goes on to the
// next pixel of the scan, half down to the same column of the next row
// through the error row; the threshold comes from the noise table at a
// per-row random start. Only the rules of the decision differ between the
// kernels, so one scan serves them all, reading its rules from a table.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "halftone/ht_kernels.h"
#include "halftone/ht_scan.h"
#include "halftone/ht_tables.h"

namespace dotscrn {

namespace {

// Thresholds of this row, read once from the table (which may sit at any
// byte address) and scaled for the kernel's steps.
void LoadThresholds(const int16_t* noise, int shift, int16_t* out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(noise);
  for (size_t n = 0; n < kDiffusionTableEntries; ++n) {
    int16_t t;
    std::memcpy(&t, bytes + 2 * n, 2);
    out[n] = static_cast<int16_t>(t >> shift);
  }
}

// What a kernel does with a pixel of value v: add `add` to the running
// error; when the sum reaches the threshold, print `inc` (0 or 1) levels
// above `level` and take `step` off. Every kernel's rules fit this shape (a
// pixel that leaves the error alone adds nothing and steps by nothing), so
// the scan decides by selecting, never by branching: the threshold test is
// a coin toss the processor could not predict.
struct Rule {
  int16_t add;
  int16_t step;
  uint8_t level;
  uint8_t inc;
};
using Rules = std::array<Rule, 256>;

constexpr Rule Step(int v, int base, int step, int level, int up) {
  return Rule{int16_t(v - base), int16_t(step), uint8_t(level), uint8_t(up - level)};
}

// Two levels: values up to 2 print nothing.
constexpr Rules TwoLevels() {
  Rules r{};
  for (int v = 3; v < 256; ++v) r[v] = Step(v, 0, 255, 0, 1);
  return r;
}

// Equal steps (3 levels at 127 and 128, 4 levels at 85): a pixel lies
// between two levels and may print the upper one.
constexpr Rules ThreeLevels() {
  Rules r{};
  for (int v = 2; v < 256; ++v) r[v] = v >= 128 ? Step(v, 128, 127, 1, 2) : Step(v, 0, 127, 0, 1);
  return r;
}

constexpr Rules FourLevels() {
  Rules r{};
  for (int v = 2; v < 256; ++v)
    r[v] = v >= 170 ? Step(v, 170, 85, 2, 3) : v >= 85 ? Step(v, 85, 85, 1, 2) : Step(v, 0, 85, 0, 1);
  return r;
}

// Steps of 36; the ninth level has no bits of its own and prints as the
// eighth.
constexpr Rules EightLevels() {
  Rules r{};
  for (int v = 2; v < 256; ++v) {
    const int i = v / 36;
    r[v] = Step(v, 36 * i, 36, i, i + 1 < 7 ? i + 1 : 7);
  }
  return r;
}

// Levels 0, 128, 224 and 255.
constexpr Rules UnequalFourLevels() {
  Rules r{};
  for (int v = 2; v < 256; ++v)
    r[v] = v >= 224 ? Step(v, 224, 31, 2, 3) : v >= 128 ? Step(v, 128, 96, 1, 2) : Step(v, 0, 128, 0, 1);
  return r;
}

constexpr Rules kTwoLevels = TwoLevels();
constexpr Rules kThreeLevels = ThreeLevels();
constexpr Rules kFourLevels = FourLevels();
constexpr Rules kEightLevels = EightLevels();
constexpr Rules kUnequalFourLevels = UnequalFourLevels();

// The values below this one print nothing and add nothing to the error.
constexpr int QuietBelow(const Rules& rules) {
  int v = 0;
  while (v < 256 && rules[v].add == 0 && rules[v].step == 0 && rules[v].level == 0 && rules[v].inc == 0) ++v;
  return v;
}

// One pixel: the level printed. The running error becomes the half kept
// for this column plus what the previous row left in the next column of
// the scan (`next`).
inline int Pixel(const Rule& r, int t, int& e, int16_t* entry, int next) {
  const int sum = e + r.add;
  const int stepped = sum - r.step;
  const int up = sum >= t;
  const int h = Half(up ? stepped : sum);
  *entry = static_cast<int16_t>(h);
  e = h + next;
  return r.level + (r.inc & up);
}

// The guard entry past the scan's end is read (its value goes unused) and
// never written.
template <int kPlanes>
void Scan(const THTDitherContext* c, const Rules& rules, int shift, const Planes& out) {
  const int width = c->width;
  int16_t* err = c->errorRow;
  const uint8_t* in = c->input;
  if (width <= 0 || !err || !in || !c->noise) return;
  int16_t noise[kDiffusionTableEntries];
  LoadThresholds(c->noise, shift, noise);

  // The previous row's error at the first column of the scan is dropped.
  err[c->forward ? 0 : width - 1] = 0;
  int e = 0;
  GroupBits<kPlanes> bits;
  // Eight quiet pixels with no error coming in, and none waiting in the
  // columns the scan reads next, leave no error and print nothing: white
  // paper is passed over a group at a time.
  const int quiet_below = QuietBelow(rules);
  const int ahead = c->forward ? 1 : -1;
  const auto quiet = [&](int low) {
    if (e != 0) return false;
    for (int j = 0; j < 8; ++j)
      if (in[low + j] >= quiet_below) return false;
    uint64_t waiting[2];
    std::memcpy(waiting, err + low + ahead, sizeof waiting);
    if ((waiting[0] | waiting[1]) != 0) return false;
    std::memset(err + low, 0, 8 * sizeof *err);
    return true;
  };
  Serpentine(
      width, c->forward != 0, c->noiseOffset,
      [&](int x, int next, int k, int bit) { bits.Set(Pixel(rules[in[x]], noise[k], e, err + x, err[next]), bit); },
      [&](int byte) { out.Or(byte, bits); }, quiet);
}

}  // namespace

void ErrorDiffuse1(THTDitherContext* c, void*) {
  uint8_t* out = c->secondPass ? c->out1 : c->out0;
  if (out) Scan<1>(c, kTwoLevels, 0, Planes{{out, nullptr, nullptr}});
}

void ErrorDiffuseN(THTDitherContext* c, void*) {
  switch (c->levels) {
    case 3:
      if (Planes p = LevelPlanes(c, 2); p.p[0] && p.p[1]) Scan<2>(c, kThreeLevels, 0, p);
      break;
    case 4:
      if (Planes p = LevelPlanes(c, 2); p.p[0] && p.p[1]) Scan<2>(c, kFourLevels, 0, p);
      break;
    case 8:  // thresholds in quarters
      if (Planes p = LevelPlanes(c, 3); p.p[0] && p.p[1] && p.p[2]) Scan<3>(c, kEightLevels, 2, p);
      break;
    default:
      break;
  }
}

void ErrorDiffuseY4(THTDitherContext* c, void*) {
  if (c->levels != 4) return;
  // Thresholds in halves.
  if (Planes p = LevelPlanes(c, 2); p.p[0] && p.p[1]) Scan<2>(c, kUnequalFourLevels, 1, p);
}

}  // namespace dotscrn
