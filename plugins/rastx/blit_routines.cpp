/*
 * Builds and runs routines that combine one row of destination, source and pattern bytes by a
 * raster operation code. RPBuildBlitCode stores the parameters in a BlitRoutine and picks its
 * entry: a template instance for sixteen codes, otherwise an interpreter running the small program
 * that Compose makes from the code's expression. RunBlitRow then calls that entry. A row is three
 * byte planes, dstPlane apart. And, or and not are taken as minimum, maximum and 255 minus the
 * value, which agree with the bit operations at 0 and 255 and give steps between; xor stays
 * bitwise.
 */
#include "plugins/rastx/blit_routines.h"

#include <algorithm>
#include <cstring>

#include "engine/common/rop3.h"

namespace render24 {

namespace {

enum class Src { kNone, kMono, kBytes };
enum class Pat { kNone, kSolid, kPattern };

uint8_t Min(uint8_t a, uint8_t b) { return a < b ? a : b; }
uint8_t Max(uint8_t a, uint8_t b) { return a > b ? a : b; }
uint8_t Not(uint8_t a) { return uint8_t(255 - a); }

// The sixteen prepared codes, each as its expression.
template <uint8_t Code>
inline uint8_t Apply(uint8_t d, uint8_t s, uint8_t p) {
  // In 0xB8 the source selects: s = 0 gives p, and s = 255 gives p ^ d ^ p, which is d. 0xE2
  // selects the other way round.
  if constexpr (Code == 0x00) return 0;
  else if constexpr (Code == 0x0A) return Min(d, Not(p));
  else if constexpr (Code == 0x0F) return Not(p);
  else if constexpr (Code == 0x55) return Not(d);
  else if constexpr (Code == 0x5A) return uint8_t(d ^ p);
  else if constexpr (Code == 0x5F) return Not(Min(d, p));
  else if constexpr (Code == 0x66) return uint8_t(d ^ s);
  else if constexpr (Code == 0x88) return Min(d, s);
  else if constexpr (Code == 0xA0) return Min(d, p);
  else if constexpr (Code == 0xB8) return uint8_t(p ^ Min(s, uint8_t(d ^ p)));
  else if constexpr (Code == 0xCC) return s;
  else if constexpr (Code == 0xE2) return uint8_t(d ^ Min(s, uint8_t(p ^ d)));
  else if constexpr (Code == 0xEE) return Max(d, s);
  else if constexpr (Code == 0xF0) return p;
  else if constexpr (Code == 0xFA) return Max(d, p);
  else {
    // A code without an expression above fails to compile instead of silently painting 255.
    static_assert(Code == 0xFF);
    return 255;
  }
}

// A 1-bit source pixel as the byte of its colour.
inline uint8_t MonoPixel(const uint8_t* bits, uint32_t bit, uint8_t zero, uint8_t one) {
  // The highest bit of a byte is its leftmost pixel: bit 10 is in byte 1, shifted down by 5.
  const uint8_t set = (bits[bit >> 3] >> (7 - (bit & 7))) & 1;
  // 0 - set is all ones or zero, so the xor turns zero into one, or leaves it, without a branch.
  return uint8_t(zero ^ ((zero ^ one) & (0 - set)));
}

// n pixels of one plane; the pattern (when there is one) does not wrap
// inside the span.
template <uint8_t Code, Src S, Pat P>
inline void Span(uint8_t* d, size_t n, const uint8_t* s, uint32_t bit, const uint8_t* p, uint8_t solid, uint8_t zero,
                 uint8_t one) {
  for (size_t j = 0; j < n; ++j) {
    uint8_t sv = 0, pv = 0;
    if constexpr (S == Src::kBytes) sv = s[j];
    if constexpr (S == Src::kMono) sv = MonoPixel(s, bit + uint32_t(j), zero, one);
    if constexpr (P == Pat::kPattern) pv = p[j];
    if constexpr (P == Pat::kSolid) pv = solid;
    d[j] = Apply<Code>(d[j], sv, pv);
  }
}

template <uint8_t Code, Src S, Pat P>
void PreparedRow(const BlitRoutine& r, const uint8_t* src, uint8_t* dst, const uint8_t* pat) {
  const BlitParams& a = r.params;
  for (size_t k = 0; k < 3; ++k) {
    uint8_t* d = dst + k * a.dstPlane;
    // A mono source has a single plane, read again for each of the three and coloured by that
    // plane's zero and one.
    const uint8_t* s = S == Src::kBytes ? src + k * a.srcPlane : src;
    if constexpr (P == Pat::kPattern) {
      const uint8_t* prow = pat + k * a.patternWidth;
      size_t done = 0, at = a.xPhase;
      while (done < a.count) {
        // Each span stops where the pattern ends, and the next starts at its beginning. With width
        // 8, phase 5 and count 20 the spans are 3, 8, 8 and 1. The phase must be below the width,
        // which the builder ensures, or the subtraction would wrap.
        const size_t n = std::min<size_t>(a.count - done, a.patternWidth - at);
        // For a mono source the progress goes into the bit position, since s itself does not move.
        Span<Code, S, P>(d + done, n, S == Src::kBytes ? s + done : s, uint32_t(a.bitPhase + done), prow + at, 0,
                         a.zero[k], a.one[k]);
        done += n;
        at = 0;
      }
    } else {
      Span<Code, S, P>(d, a.count, s, a.bitPhase, nullptr, a.solid[k], a.zero[k], a.one[k]);
    }
  }
}

// The variant of a prepared code for its source and pattern: only the
// variants a code can take are made.
template <uint8_t Code>
BlitRowFn Prepared(uint8_t sourceKind, bool pattern) {
  constexpr bool usesS = kRop3Table[Code].usesSource, usesP = kRop3Table[Code].usesPattern;
  const bool mono = sourceKind == kSourceMono;
  if constexpr (usesS && usesP) {
    if (mono) return pattern ? &PreparedRow<Code, Src::kMono, Pat::kPattern> : &PreparedRow<Code, Src::kMono, Pat::kSolid>;
    return pattern ? &PreparedRow<Code, Src::kBytes, Pat::kPattern> : &PreparedRow<Code, Src::kBytes, Pat::kSolid>;
  } else if constexpr (usesS) {
    return mono ? &PreparedRow<Code, Src::kMono, Pat::kNone> : &PreparedRow<Code, Src::kBytes, Pat::kNone>;
  } else if constexpr (usesP) {
    return pattern ? &PreparedRow<Code, Src::kNone, Pat::kPattern> : &PreparedRow<Code, Src::kNone, Pat::kSolid>;
  } else {
    return &PreparedRow<Code, Src::kNone, Pat::kNone>;
  }
}

BlitRowFn PreparedFor(uint8_t rop, uint8_t sourceKind, bool pattern) {
  // Turns the run-time code into a template argument. A code listed here needs its expression in
  // Apply; null for the others sends the builder on to Compose.
  switch (rop) {
#define RP_PREPARED(c) \
  case c: return Prepared<c>(sourceKind, pattern);
    RP_PREPARED(0x00) RP_PREPARED(0x0A) RP_PREPARED(0x0F) RP_PREPARED(0x55) RP_PREPARED(0x5A) RP_PREPARED(0x5F)
    RP_PREPARED(0x66) RP_PREPARED(0x88) RP_PREPARED(0xA0) RP_PREPARED(0xB8) RP_PREPARED(0xCC) RP_PREPARED(0xE2)
    RP_PREPARED(0xEE) RP_PREPARED(0xF0) RP_PREPARED(0xFA) RP_PREPARED(0xFF)
#undef RP_PREPARED
    default: return nullptr;
  }
}

// Composed routines run their program on chunks of a plane: each step is
// one loop over the chunk.
constexpr size_t kChunk = 256;
constexpr int kRegisters = 8;

void ComposedRow(const BlitRoutine& r, const uint8_t* src, uint8_t* dst, const uint8_t* pat) {
  const BlitParams& a = r.params;
  uint8_t regs[kRegisters][kChunk];
  for (size_t k = 0; k < 3; ++k) {
    uint8_t* d = dst + k * a.dstPlane;
    const uint8_t* s = r.sourceKind == kSourceBytes && src ? src + k * a.srcPlane : src;
    const uint8_t* prow = r.pattern ? pat + k * a.patternWidth : nullptr;
    for (size_t done = 0; done < a.count;) {
      const size_t n = std::min<size_t>(kChunk, a.count - done);
      for (uint8_t i = 0; i < r.steps; ++i) {
        const BlitStep step = r.program[i];
        uint8_t* t = regs[step.reg];
        // The right operand of a two-operand step. The wrap only keeps the address valid when a
        // load or a not works on the last register; such steps do not read u.
        const uint8_t* u = regs[(step.reg + 1) % kRegisters];
        switch (step.kind) {
          case BlitStep::kLoadD: std::memcpy(t, d + done, n); break;
          case BlitStep::kLoadS:
            if (r.sourceKind == kSourceBytes) {
              std::memcpy(t, s + done, n);
            } else {
              for (size_t j = 0; j < n; ++j) t[j] = MonoPixel(s, uint32_t(a.bitPhase + done + j), a.zero[k], a.one[k]);
            }
            break;
          case BlitStep::kLoadP:
            if (prow) {
              // Found afresh for each chunk, as the pattern need not divide 256: with width 24 and
              // phase 5 the second chunk starts at 261 % 24 = 21.
              size_t at = (a.xPhase + done) % a.patternWidth;
              for (size_t j = 0; j < n;) {
                const size_t m = std::min<size_t>(n - j, a.patternWidth - at);
                std::memcpy(t + j, prow + at, m);
                j += m;
                at = 0;
              }
            } else {
              std::memset(t, a.solid[k], n);
            }
            break;
          case BlitStep::kLoadZero: std::memset(t, 0, n); break;
          case BlitStep::kAnd:
            for (size_t j = 0; j < n; ++j) t[j] = Min(t[j], u[j]);
            break;
          case BlitStep::kOr:
            for (size_t j = 0; j < n; ++j) t[j] = Max(t[j], u[j]);
            break;
          case BlitStep::kXor:
            for (size_t j = 0; j < n; ++j) t[j] = uint8_t(t[j] ^ u[j]);
            break;
          case BlitStep::kNot:
            for (size_t j = 0; j < n; ++j) t[j] = Not(t[j]);
            break;
        }
      }
      // The destination is written only after the last step, so every kLoadD of the chunk sees the
      // old bytes.
      std::memcpy(d + done, regs[r.result], n);
      done += n;
    }
  }
}

// The program of an expression: operands go into the next free register,
// operators combine the two topmost.
bool Compose(const char* rpn, BlitRoutine* r) {
  // The number of registers in use. For DSPxa the operands go to 0, 1 and 2, x leaves its result
  // in 1, a leaves its result in 0, and depth is back at 1.
  int depth = 0;
  for (const char* t = rpn; *t; ++t) {
    if (r->steps >= kMaxSteps) return false;
    BlitStep step{};
    switch (*t) {
      case 'D': step = {BlitStep::kLoadD, uint8_t(depth++)}; break;
      case 'S': step = {BlitStep::kLoadS, uint8_t(depth++)}; break;
      case 'P': step = {BlitStep::kLoadP, uint8_t(depth++)}; break;
      case '0': step = {BlitStep::kLoadZero, uint8_t(depth++)}; break;
      case 'n':
        if (depth < 1) return false;
        step = {BlitStep::kNot, uint8_t(depth - 1)};
        break;
      case 'a':
      case 'o':
      case 'x':
        if (depth < 2) return false;
        step = {*t == 'a' ? BlitStep::kAnd : *t == 'o' ? BlitStep::kOr : BlitStep::kXor, uint8_t(depth - 2)};
        --depth;
        break;
      default: return false;
    }
    // Checked before the step is stored, so no step names a register outside the array.
    if (depth > kRegisters) return false;
    r->program[r->steps++] = step;
  }
  r->result = 0;
  // Anything but one value left over means a malformed expression; with one left, it lies in
  // register 0.
  return depth == 1;
}

}  // namespace

BlitRoutine RPBuildBlitCode(uint8_t rop, int16_t patternFlag, uint32_t solidColour, uint16_t srcPlane,
                            uint16_t dstPlane, uint16_t patternWidth, uint16_t xPhase, uint16_t count,
                            uint8_t sourceKind, uint32_t zeroColour, uint32_t oneColour, uint8_t bitPhase,
                            int16_t* status) {
  if (status) *status = 0;
  BlitRoutine r;
  // A flag with a pattern of width 0 falls back to the solid colour, which also keeps the modulo
  // below from dividing by zero.
  r.pattern = patternFlag != 0 && patternWidth > 0;
  // Any kind other than bytes is treated as mono.
  r.sourceKind = sourceKind == kSourceBytes ? kSourceBytes : kSourceMono;
  BlitParams& a = r.params;
  a.count = count;
  a.dstPlane = dstPlane;
  a.srcPlane = srcPlane;
  a.patternWidth = r.pattern ? patternWidth : 0;
  a.xPhase = r.pattern ? uint16_t(xPhase % patternWidth) : 0;
  a.bitPhase = bitPhase;
  for (int k = 0; k < 3; ++k) {
    // The lowest byte belongs to plane 0: 0xCC8844 gives 0x44, 0x88, 0xCC.
    a.solid[k] = uint8_t(solidColour >> (8 * k));
    a.zero[k] = uint8_t(zeroColour >> (8 * k));
    a.one[k] = uint8_t(oneColour >> (8 * k));
  }
  // The assignment is intended: it leaves entry null when no prepared routine exists, and null
  // stays if Compose fails too.
  if ((r.entry = PreparedFor(rop, r.sourceKind, r.pattern))) {
    r.prepared = true;
  } else if (Compose(kRop3Table[rop].rpn, &r)) {
    r.entry = &ComposedRow;
  }
  return r;
}

void RunBlitRow(const BlitRoutine& routine, const uint8_t* source, uint8_t* destination, const uint8_t* pattern) {
  // Without an entry the row is left as it was.
  if (routine.entry) routine.entry(routine, source, destination, pattern);
}

}  // namespace render24
