#pragma once
// Test support: the printer "Office" of model "Brevant 600" on "LPT1:" whose
// encapsulator records every call and answers FindState with a scripted
// state value and status code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/device/dencap_factory.h"
#include "engine/tests/vp_fixture.h"

namespace watchertest {

struct ScriptedState {
  uint32_t stateValue = 0;
  uint32_t statusCode = 0;
  std::string errorText;  // the printer's error text that query 19 reads
};

inline ScriptedState& Script() {
  static ScriptedState script;
  return script;
}

class ScriptedEncapsulator : public vptest::RecordingEncapsulator {
 public:
  using RecordingEncapsulator::RecordingEncapsulator;
  int32_t FindState(_devstate* state, uint32_t value, uint32_t query) override {
    state->eventType = Script().stateValue;
    state->eventError = Script().statusCode;
    if (query == 19) std::snprintf(state->blockMessage, sizeof state->blockMessage, "%s", Script().errorText.c_str());
    return RecordingEncapsulator::FindState(state, value, query);
  }
};

inline int32_t MakeScripted(DeviceEncapsulator** out, PrinterCaps*, const char16_t*, const char16_t*) {
  vptest::ActiveLog()->Add("make.Encapsulator");
  *out = new ScriptedEncapsulator(vptest::ActiveLog());
  return 0;
}

class WatcherTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Script() = {};
    vptest::ActiveLog() = &log;
    previous_ = SetEncapsulatorFactory(MakeScripted);
    AddPrinter(u"Office", u"LPT1:", u"Brevant 600");
  }
  void TearDown() override {
    SetEncapsulatorFactory(previous_);
    vptest::ActiveLog() = nullptr;
    EngineTest::TearDown();
  }

  vptest::CallLog log;

 private:
  EncapsulatorFactory previous_ = nullptr;
};

}  // namespace watchertest
