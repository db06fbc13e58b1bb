/*
 * Keeps per-kind call counts in the caller's array and one process-wide bit mask of
 * short-circuited kinds. SCFunc, and GetResultString through it, load the mask on first use by way
 * of ReadSettings; ForgetSettings makes the next query load it again.
 */
#include "engine/ddi_profiler.h"

#include <mutex>

#include "comsvc/cs_string.h"
#include "engine/c_guard.h"
#include "engine/common/settings_store.h"

// A name's position is its kind, its counter index and its bit number, so the order matters. The
// longest names, such as StretchDIB, fill all 11 places with their terminator.
const char16_t DDIProfiler::FuncName[kKinds][kNameLength] = {
    u"StretchDIB", u"Outp_Scan",  u"Outp_Rect", u"Outp_PLine", u"Outp_WLine", u"Outp_PGon",
    u"Outp_NSupp", u"DrvBitBlt",  u"SFPath",    u"StrokePath", u"FillPath",   u"StretchBlt",
    u"Paint",      u"LineTo",     u"CopyBits",  u"KMTextOut"};

std::atomic<uint32_t> DDIProfiler::SCFuncBitfields{0};
std::atomic<bool> DDIProfiler::bSettingsRead{false};

namespace {
// Several job threads may ask first; one of them reads.
std::mutex g_read_lock;
}  // namespace

void DDIProfiler::Init(uint32_t* counters) {
  if (!counters) return;
  for (uint32_t i = 0; i < kKinds; ++i) counters[i] = 0;
}

void DDIProfiler::ReadSettings() {
  if (bSettingsRead.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_read_lock);
  // A thread that waited for the lock may find the work already done.
  if (bSettingsRead.load(std::memory_order_relaxed)) return;
  // Settings that cannot be read short-circuit nothing.
  const uint32_t bits = CGuard(0u, [] {
    uint32_t read = 0;
    int32_t status = 0;
    DriverSettings settings(&status, u"DDI Profiler");
    for (uint32_t i = 0; i < kKinds; ++i)
      if (settings.RetrieveWord(FuncName[i]) != 0) read |= 1u << i;
    return read;
  });
  SCFuncBitfields.store(bits, std::memory_order_relaxed);
  // Set after the mask, with release order, so a thread that sees the flag also sees the bits.
  bSettingsRead.store(true, std::memory_order_release);
}

int32_t DDIProfiler::SCFunc(uint32_t kind) {
  ReadSettings();
  // Only bits 0 to 15 are ever set, so kinds 16 to 31 give 0, while 33 wraps to bit 1.
  return (SCFuncBitfields.load(std::memory_order_relaxed) >> (kind % 32)) & 1;
}

uint32_t DDIProfiler::IncrementCount(uint32_t kind, uint32_t* counters) {
  if (!counters || kind >= kKinds) return 0;
  if (counters[kind] != 0xFFFFFFFF) ++counters[kind];
  return counters[kind];
}

char16_t* DDIProfiler::GetResultString(uint32_t kind, const uint32_t* counters, char16_t* text, uint32_t size) {
  if (!text || size == 0) return text;
  text[0] = 0;
  if (!counters || kind >= kKinds || counters[kind] == 0) return text;
  // Kind 12 counted 5 times gives "Paint=5", or "Paint=5(SC)" when short-circuited.
  CSiSnprintf(text, size, SCFunc(kind) ? u"%s=%lu(SC)" : u"%s=%lu", FuncName[kind],
              static_cast<unsigned long>(counters[kind]));
  return text;
}

const char16_t* DDIProfiler::KindName(uint32_t kind) { return kind < kKinds ? FuncName[kind] : nullptr; }

void DDIProfiler::ForgetSettings() {
  std::lock_guard<std::mutex> lock(g_read_lock);
  bSettingsRead.store(false, std::memory_order_release);
  SCFuncBitfields.store(0, std::memory_order_relaxed);
}
