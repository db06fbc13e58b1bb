/*
 * Wraps a PrinterCaps and passes the queries it overrides on to it. Two answers, the basic info
 * and the encapsulator data, can then be edited in place by a callback that the test sets, so a
 * test states only the fields it wants different.
 */
#pragma once
// Test support: a real model's capability object with a few answers
// changed, for back-end paths that no shipped model takes.
#include <functional>

#include "engine/printer_caps.h"

namespace engine_test {

class TweakedCaps : public PrinterCaps {
 public:
  explicit TweakedCaps(PrinterCaps* base) : base_(base) {}

  int32_t GetPrintMode(PrintMode* out, uint16_t media, uint16_t a, uint16_t b, uint16_t c) override {
    return base_->GetPrintMode(out, media, a, b, c);
  }
  int32_t GetDotwellIndex(uint16_t* out) override { return base_->GetDotwellIndex(out); }
  int32_t GetPaperFormat(PAPERFORMAT* out, uint16_t paper, uint16_t x_res, uint16_t y_res, uint16_t orientation,
                         uint16_t custom_width, uint16_t custom_height) override {
    return base_->GetPaperFormat(out, paper, x_res, y_res, orientation, custom_width, custom_height);
  }
  int32_t ConvertPaperSizes(int32_t kind, uint16_t value, uint16_t* result) override {
    return base_->ConvertPaperSizes(kind, value, result);
  }
  int32_t GetUISettings(UISETTINGS* out) override { return base_->GetUISettings(out); }
  int32_t GetBasicInfo(BASICINFO* out) override {
    const int32_t status = base_->GetBasicInfo(out);
    // The callback runs only after the base has succeeded, so a failure reaches the caller
    // unchanged. An unset std::function tests false here; calling it would throw.
    if (status >= 0 && basic) basic(*out);
    return status;
  }
  int32_t GetEncapsulatorData(EncapsulatorData* out) override {
    const int32_t status = base_->GetEncapsulatorData(out);
    if (status >= 0 && encapsulator) encapsulator(*out);
    return status;
  }
  int32_t GetDataCommPathData(DataCommPathData* out) override { return base_->GetDataCommPathData(out); }
  int32_t GetFriendlyName(char16_t* buffer, uint32_t size) override { return base_->GetFriendlyName(buffer, size); }
  int32_t GetRealName(char16_t* buffer, uint32_t size) override { return base_->GetRealName(buffer, size); }
  // This is the base's own object, so whatever is read through it bypasses both callbacks.
  VPCapabilities* Object() const override { return base_->Object(); }

  std::function<void(BASICINFO&)> basic;
  std::function<void(EncapsulatorData&)> encapsulator;

 private:
  // Not deleted here. It must not be null and must outlive the wrapper, since the methods use it
  // unchecked.
  PrinterCaps* base_;
};

}  // namespace engine_test
