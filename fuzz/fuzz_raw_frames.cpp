// The SCP encapsulator's reassembly of frames split across calls
// (ReceiveRaw), on any bytes: the first two bytes choose the piece sizes,
// the rest is the stream. Every frame that reaches the printer must be a
// whole frame of the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/capture_path.h"
#include "engine/datacomm_path.h"
#include "engine/device/scpdencp.h"
#include "engine/ioman.h"
#include "engine/printer_caps.h"

namespace {

class NoCaps : public PrinterCaps {
 public:
  int32_t GetPrintMode(PrintMode*, uint16_t, uint16_t, uint16_t, uint16_t) override { return -4; }
  int32_t GetDotwellIndex(uint16_t*) override { return -4; }
  int32_t GetPaperFormat(PAPERFORMAT*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) override {
    return -4;
  }
  int32_t ConvertPaperSizes(int32_t, uint16_t, uint16_t*) override { return -4; }
  int32_t GetUISettings(UISETTINGS*) override { return -4; }
  int32_t GetRealName(char16_t* buffer, uint32_t size) override {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  int32_t GetEncapsulatorData(EncapsulatorData* out) override {
    *out = {};
    return 0;
  }
};

class Capturing : public SCPEncapsulator {
 public:
  Capturing(PrinterCaps* caps, std::vector<uint8_t>* out, int32_t* status)
      : SCPEncapsulator(caps, u"LPT1:", u"Fuzz", status), out_(out) {}

 protected:
  IOMan* CreateIO(const char16_t*, DeviceContext* context, bool* ok) override {
    return new IOMan(std::make_unique<CapturePath>(out_), context, ok);
  }

 private:
  std::vector<uint8_t>* out_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t small = 1 + data[0] % 37;
  const size_t large = 1 + (size_t{data[1]} * 97) % 9000;
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;

  NoCaps caps;
  std::vector<uint8_t> sent;
  int32_t status = 0;
  Capturing enc(&caps, &sent, &status);
  if (enc.UseIO(1, nullptr) != 1) abort();
  size_t at = 0;
  for (size_t piece = 0; at < length; ++piece) {
    const size_t n = std::min(length - at, piece % 2 ? large : small);
    const int32_t r = enc.ReceiveRaw(nullptr, stream + at, static_cast<uint32_t>(n));
    if (r > 0) abort();
    at += n;
  }
  enc.FreeIO();

  // The frames sent, each found whole in the stream (a frame of any type
  // but data goes out as a command frame).
  size_t pos = 0;
  while (pos < sent.size()) {
    if (sent.size() - pos < 4 || sent[pos] != '$') abort();
    const size_t frame = 4 + (size_t{sent[pos + 2]} << 8 | sent[pos + 3]);
    if (sent.size() - pos < frame) abort();
    if (std::search(stream, stream + length, sent.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                    sent.begin() + static_cast<std::ptrdiff_t>(pos + frame)) == stream + length)
      abort();
    pos += frame;
  }
  return 0;
}
