#pragma once
// "CABLECHK.DLL": the outside cable tester the status monitor loads by name.
// Its "CableTest" answers from the cable state of the port that
// "CABLECHK.INI" records in the Windows folder (section "Cable", key: the
// port without its colon): "good" (also when nothing is recorded) passes,
// anything else fails.
#include <cstdint>

// "CableTest"(port, model, 0, 0, 1, 1): 0 when the cable passed, a
// negative value when it failed.
using CableTestProc = int32_t (*)(const char16_t* port, const char16_t* model, uint32_t, uint32_t, uint32_t,
                                  uint32_t);

// The failure answer: the cable of the port is not good.
inline constexpr int32_t kCableFailed = -1;
