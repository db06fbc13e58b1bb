// Stands in for the outside plug-ins a virtual printer loads by name: the
// cable tester (entry "CableTest") and the test-header stamper (entry
// "THDRImageHeader"). A test copies it under the module's name, loads it
// itself to script its answers, and reads back what it was called with.
#include <cstdint>

#include "engine/test_header.h"
#include "engine/tests/helpers/plugin_stub.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Call = PluginStubCall;

int32_t g_answers[16];
int32_t g_answerCount = 0;
int32_t g_calls = 0;
Call g_last{};

int32_t NextAnswer() {
  if (g_answerCount == 0) return 0;
  const int32_t at = g_calls < g_answerCount ? g_calls : g_answerCount - 1;
  return g_answers[at];
}

}  // namespace

// Answers in call order; the last one repeats.
STUB_EXPORT void StubScript(const int32_t* answers, int32_t count) {
  g_answerCount = count > 16 ? 16 : count;
  for (int32_t i = 0; i < g_answerCount; ++i) g_answers[i] = answers[i];
  g_calls = 0;
}

STUB_EXPORT int32_t StubCalls() { return g_calls; }

STUB_EXPORT const Call* StubLastCall() { return &g_last; }

STUB_EXPORT int32_t CableTest(const char16_t* port, const char16_t* model, uint32_t a, uint32_t b, uint32_t c,
                              uint32_t d) {
  const int32_t answer = NextAnswer();
  g_last = Call{{port, model, nullptr, nullptr},
                {static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c), static_cast<int32_t>(d), 0, 0}};
  ++g_calls;
  return answer;
}

// The engine's types, though the stub only records the pointers: a call
// through a pointer of another function type is undefined.
STUB_EXPORT int32_t THDRImageHeader(DeviceContext* context, uint16_t left, uint16_t top, BITMAP_OBJ* band,
                                    uint16_t x_res, uint16_t y_res, void* extra, uint16_t mode) {
  const int32_t answer = NextAnswer();
  g_last = Call{{context, band, extra, nullptr}, {left, top, x_res, y_res, mode, 0}};
  ++g_calls;
  return answer;
}
