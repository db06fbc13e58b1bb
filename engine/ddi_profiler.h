#pragma once
#include <atomic>
#include <cstdint>

#include "engine/prncore_api.h"

// Counts the drawing-interface driver's calls per kind and tells which kinds
// are short-circuited (the driver skips them and reports success) by the
// settings section "DDI Profiler". The counters belong to the caller: 16
// values, one per kind.
class PRNCORE_API DDIProfiler {
 public:
  static constexpr uint32_t kKinds = 16;
  static constexpr uint32_t kNameLength = 11;  // terminator included

  static void Init(uint32_t* counters);
  // Reads "DDI Profiler" once per process: a non-zero 16-bit value under a
  // kind's name short-circuits it.
  static void ReadSettings();
  // 1 when bit (kind mod 32) is set, else 0; reads the settings first.
  static int32_t SCFunc(uint32_t kind);
  // The counter's new value, staying at 0xFFFFFFFF once there; 0 for a kind
  // outside 0-15 (nothing counted).
  static uint32_t IncrementCount(uint32_t kind, uint32_t* counters);
  // "Name=count", with "(SC)" for a short-circuited kind, cut to fit the
  // buffer of size characters; empty for a zero count or a kind outside
  // 0-15. Answers text.
  static char16_t* GetResultString(uint32_t kind, const uint32_t* counters, char16_t* text, uint32_t size);

  // The kind's name, which is also its settings key; null outside 0-15.
  static const char16_t* KindName(uint32_t kind);
  // The next query reads the settings again (a new process does anyway).
  static void ForgetSettings();

 private:
  // Kept inside the library: other modules reach them through the calls
  // above, so that each process has one copy of them.
  static const char16_t FuncName[kKinds][kNameLength];
  // Bit n set: kind n is short-circuited.
  static std::atomic<uint32_t> SCFuncBitfields;
  // The settings have been read in this process.
  static std::atomic<bool> bSettingsRead;
};
