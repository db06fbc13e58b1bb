/*
 * Chooses and sets the IEEE 1284 modes of a port handle, answers the numbered escapes, and keeps
 * two registry values. Device-control requests here go through GetPrinterDataFromPort, which
 * checks the handle and clears the output buffer; only the filter sequence is sent as a write.
 * UpdateParametersFromRegistry copies the filter setting into lib.digital_filter, and SetPort
 * reads it at a later open, so the registry has to be read before the port is opened for the
 * setting to count. Both fields shared through Library are touched under registry_lock.
 */
#include "io/portlink/port_modes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "io/common/trace.h"
#include "io/portlink/port_names.h"
#include "io/portlink/vcomm_exports.h"
#include "platform/win/last_error.h"
#include "platform/win/le_bytes.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace portlink {

namespace {

// A listed mode is sent only when the capability word shares a bit with its mask. A mode with no
// row, such as 10, is sent unchecked and the device decides.
struct ModeMask {
  uint32_t mode, mask;
};
constexpr ModeMask kInputMasks[] = {{kModeNibble, 0x1}, {kModeSwEcp, 0x4}, {kModeEcp, 0x4}, {kModeEcpFrame, 0x200}};
constexpr ModeMask kOutputMasks[] = {{kModeCompat, 0x100}, {kModeSwEcp, 0x4}, {kModeEcp, 0x4}, {kModeEcpFrame, 0x200}};

struct Direction {
  const char* name;       // for the trace
  const char* mode_word;  // "inMode" or "outMode"
  uint32_t escape;        // 15 or 16
  const ModeMask* masks;
  size_t mask_count;
  // Gives the next mode to try after a refusal, or 0 to end the search. The chain must never loop,
  // because SetMode has no other limit on its rounds.
  uint32_t (*fall_back)(uint32_t mode);
};

// The input chains are 11, 8, 4 and 10, 4. Input mode 6 has no successor, so a refusal of it is
// final.
uint32_t InputFallBack(uint32_t mode) {
  if (mode == kModeEcpFrame) return kModeSwEcp;
  if (mode == kModeSwEcp || mode == kModeSlippyB) return kModeNibble;
  return 0;
}

// The output chains are 11, 6, 8 and 10, 8. Modes 8 and 2 end the search.
uint32_t OutputFallBack(uint32_t mode) {
  if (mode == kModeEcpFrame) return kModeEcp;
  if (mode == kModeEcp || mode == kModeSlippyB) return kModeSwEcp;
  return 0;
}

// The count 4 is written by hand and must follow the length of the mask table.
constexpr Direction kInput{"CVSetInputMode", "inMode", 15, kInputMasks, 4, InputFallBack};
constexpr Direction kOutput{"CVSetOutputMode", "outMode", 16, kOutputMasks, 4, OutputFallBack};

// Returns 1 as soon as the device accepts a mode, which may be a fall-back and not the one asked
// for; the caller is not told which. For output 11 with capabilities 0x305, refusals of 11 and 6
// lead to 8.
int SetMode(const Direction& d, par::Handle h, uint32_t mode) {
  for (;;) {
    uint32_t caps = 0, got = 0;
    // Asked again in each round, so every mode tried costs one capability request before its set
    // request.
    if (!GetPrinterDataFromPort(h, par::kIoctlGetCapabilities, nullptr, 0, &caps, 4, &got)) {
      if (io::TraceOn(0x1)) io::DebugTrace("!%s(): GET_DEVICE_CAPABILITIES failed\r\n", d.name);
      return 0;
    }
    // The device filled the variable with little-endian bytes; this turns them into a number in
    // place.
    caps = le::Load32(reinterpret_cast<const uint8_t*>(&caps));
    if (caps == 0) {
      if (io::TraceOn(0x1)) io::DebugTrace("!%s(): No wDevCaps = 0x%x\r\n", d.name, caps);
      return 0;
    }
    // A missing capability ends the call without a fall-back; only a refused set request moves on
    // to the next mode. Mode 8 with capabilities 0x301 stops here, since 0x301 & 0x4 is 0.
    for (size_t i = 0; i < d.mask_count; ++i)
      if (d.masks[i].mode == mode && (d.masks[i].mask & caps) == 0) {
        if (io::TraceOn(0x1))
          io::DebugTrace("!%s(): Mode %x not supported wDevCaps 0x%x DeviceCapMask 0x%x\r\n", d.name, mode, caps,
                         d.masks[i].mask);
        return 0;
      }
    const uint8_t byte = static_cast<uint8_t>(mode);
    const uint32_t code = d.escape == 15 ? par::kIoctlSetInputMode : par::kIoctlSetOutputMode;
    if (GetPrinterDataFromPort(h, code, &byte, 1, nullptr, 0, &got)) {
      if (io::DataOn(io::kDataAfter)) io::TraceData("SET IMODE/OMODE", mode, nullptr, 0);
      return 1;
    }
    const uint32_t next = d.fall_back(mode);
    if (next == 0) {
      if (io::TraceOn(0x1))
        io::DebugTrace("!%s(): No bidi modes left to try!!! %s = %d wDevCaps = 0x%x fail\r\n", d.name, d.mode_word,
                       mode, caps);
      return 0;
    }
    if (io::TraceOn(0x1)) io::DebugTrace("!%s(): mode %u failed Trying %u, wDevCaps = 0x%x\r\n", d.name, mode, next, caps);
    mode = next;
  }
}

constexpr char16_t kHive[] = u"HKEY_LOCAL_MACHINE";

// Reads the value; when that fails, writes the default. *error turns
// non-zero when the write fails, and later calls then do nothing.
void QueryOrSetDword(const std::u16string& path, const char16_t* name, uint32_t* value, uint32_t fallback,
                     int* error) {
  if (*error) return;
  // A value of another type counts as missing and is overwritten with the default.
  const auto v = win::Registry::GetValue(kHive, path, name);
  if (v && v->type == win::RegType::Dword) {
    *value = v->number;
    return;
  }
  *value = fallback;
  if (win::Registry::SetValue(kHive, path, name, win::RegValue::Number(fallback)) != win::Status::Ok) *error = 1;
}

}  // namespace

std::array<uint8_t, 45> FilterStartSequence() {
  std::string s = "\x1b&i5W";
  // The explicit length 5 is needed because these bytes contain NULs, at which a plain literal
  // would end.
  s += std::string("\x07\x01\x00\x00\x01", 5);
  s += "\x1b!-o";
  s += kFilterOperand;
  s += "M\x1b!-o-01M\x1b&i5W";
  s += std::string("\x07\x01\x00\x00\x02", 5);
  // The parts add up to 10 + 17 + 8 + 10 = 45 bytes, so the array is filled exactly; the min keeps
  // the copy inside both buffers if a part is changed.
  std::array<uint8_t, 45> out{};
  std::memcpy(out.data(), s.data(), std::min(s.size(), out.size()));
  return out;
}

int CVSetInputMode(par::Handle h, uint32_t mode) { return SetMode(kInput, h, mode); }
int CVSetOutputMode(par::Handle h, uint32_t mode) { return SetMode(kOutput, h, mode); }

int SetPort(Library& lib, par::Handle h, uint32_t input_mode, uint32_t output_mode) {
  uint32_t filter = 0;
  {
    // Held only for the copy, so no device request runs under the lock.
    std::lock_guard<std::mutex> g(lib.registry_lock);
    filter = lib.digital_filter;
  }
  bool input_ok = true, output_ok = true;
  if (filter) {
    // The filter sequence is written only after the port accepts input mode 4 and output mode 2,
    // or a fall-back of them. A direction that fails here is also skipped below.
    input_ok = CVSetInputMode(h, kModeNibble) != 0;
    output_ok = CVSetOutputMode(h, kModeCompat) != 0;
    if (input_ok && output_ok) {
      const auto sequence = FilterStartSequence();
      uint32_t written = 0;
      // A failed write is only traced; the caller's modes are still set.
      if (!VCOMM_WriteComm(h, sequence.data(), static_cast<uint32_t>(sequence.size()), &written) && io::TraceOn(0x1))
        io::DebugTrace("!SetPort():   Write Esc EnableFilter fails\r\n");
    } else if (io::TraceOn(0x1)) {
      io::DebugTrace("!SetPort(): DigiFilter Set 1284 mode failed inResult %d OutResult %d\r\n", input_ok, output_ok);
    }
  }
  int result = 0;
  if (input_ok) result = CVSetInputMode(h, input_mode);
  if (output_ok) result = CVSetOutputMode(h, output_mode);
  return result;
}

int UpdateParametersFromRegistry(Library& lib, const std::u16string& path) {
  // Creates the key when it is absent, so that the defaults can be written below it.
  if (win::Registry::CreateKey(kHive, path) != win::Status::Ok) return 0;
  int error = 0;
  uint32_t filter = 0, bidi = 0;
  QueryOrSetDword(path, u"DigitalFilterEnable", &filter, 0, &error);
  if (!error) {
    std::lock_guard<std::mutex> g(lib.registry_lock);
    lib.digital_filter = filter;
  } else if (io::TraceOn(0x2)) {
    io::DebugTrace("!UpdateParametersFromRegistry():DigitalFilter fail %d\r\n", error);
  }
  // Does nothing when the filter value failed, because error is already set. The value read is not
  // kept; the call is there to create the default of 1.
  QueryOrSetDword(path, u"CurrentBidiMode", &bidi, 1, &error);
  if (error && io::TraceOn(0x2)) io::DebugTrace("!UpdateParametersFromRegistry():Bidi fail %d\r\n", error);
  return error ? 0 : 1;
}

// Returns 1 with no remembered path and also when the write fails, so callers cannot detect a lost
// note.
int SetParametersInRegistry(Library& lib, uint32_t value) {
  std::u16string path;
  {
    std::lock_guard<std::mutex> g(lib.registry_lock);
    path = lib.registry_path;
  }
  if (path.empty()) return 1;
  if (win::Registry::SetValue(kHive, path, u"CurrentBidiMode", win::RegValue::Number(value)) != win::Status::Ok &&
      io::TraceOn(0x2))
    io::DebugTrace("!SetParametersInRegistry(): CurrentBidiMode fail\r\n");
  return 1;
}

int GetPrinterDataFromPort(par::Handle h, uint32_t code, const void* in, uint32_t in_size, void* out,
                           uint32_t out_size, uint32_t* returned) {
  if (code == 0 || h == 0 || h == par::kInvalidHandle) {
    win::SetLastError(win::kErrorInvalidParameter);
    return 0;
  }
  // Cleared before the request, so bytes that the device does not fill read as zero.
  if (out && out_size) std::memset(out, 0, out_size);
  uint32_t got = 0;
  const int ok = par::DeviceIoControl(h, code, in, in_size, out, out_size, &got, nullptr);
  // Stored for a failed request too, but left untouched when the arguments were rejected above.
  if (returned) *returned = got;
  return ok ? 1 : 0;
}

int EscapeCommFunction(Library& lib, par::Handle h, uint32_t function, void* input, void* output) {
  (void)lib;
  if (h == 0) {
    if (io::TraceOn(0x1))
      io::DebugTrace("!VCOMM_EscapeCommFunction():   Err: Failed HPort is not valid hPort %x\r\n", h);
    return 0;
  }
  uint32_t got = 0;
  auto load32 = [](const void* p) { return le::Load32(static_cast<const uint8_t*>(p)); };
  // A break leads to the invalid-parameter error at the end; the direct returns of 0 leave the
  // last error as it is.
  switch (function) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
      return 1;  // the serial-port escapes
    case 15:
    case 16: {
      if (!input) break;
      // Reads four bytes but sends the lowest: 0x108 becomes mode 8. Unlike SetMode, this path
      // neither checks capabilities nor falls back.
      const uint8_t mode = static_cast<uint8_t>(load32(input));
      const int ok = GetPrinterDataFromPort(h, function == 15 ? par::kIoctlSetInputMode : par::kIoctlSetOutputMode,
                                            &mode, 1, nullptr, 0, &got);
      if (io::DataOn(io::kDataAfter)) io::TraceData("SET IMODE/OMODE", mode, nullptr, 0);
      return ok;
    }
    case 17: {
      if (!input) break;
      if (io::DataOn(io::kDataBefore)) io::TraceData(">ECP ADDR", *static_cast<uint8_t*>(input), input, 1);
      return GetPrinterDataFromPort(h, par::kIoctlSetEcpAddress, input, 1, nullptr, 0, &got);
    }
    case 23:
      if (io::DataOn(io::kDataBefore)) io::TraceData(">PINGDEV", 0, nullptr, 0);
      return GetPrinterDataFromPort(h, par::kIoctlPing, nullptr, 0, nullptr, 0, &got);
    case 18: {
      if (!input || !output) break;
      // The whole length is asked for: the caller's buffer holds one byte
      // more, for the NUL after the bytes returned.
      const uint32_t length = load32(input);
      // A length of 0 asks for nothing: the count stays 0 and only the NUL
      // is written, into the one byte the caller's buffer holds.
      if (length != 0 &&
          !GetPrinterDataFromPort(h, par::kIoctlQueryDeviceId, nullptr, 0, output, length, &got))
        return 0;
      // Keeps the NUL's index at most at length: a length of 8 puts it at output[8], the ninth
      // byte.
      got = std::min(got, length);
      le::Store32(static_cast<uint8_t*>(input), got);
      static_cast<uint8_t*>(output)[got] = 0;
      if (io::DataOn(io::kDataAfter)) io::TraceData(">DEVICE ID", got, output, got);
      return 1;
    }
    case 19:
      if (!output) return 0;
      return GetPrinterDataFromPort(h, par::kIoctlGetCapabilities, nullptr, 0, output, 4, &got);
    case 20:
    case 21:
      if (!output) return 0;
      // The answer takes 8 bytes, so the caller's buffer must hold that many.
      return GetPrinterDataFromPort(h, function == 20 ? par::kIoctlGetCurrentModes : par::kIoctlGetDefaultModes,
                                    nullptr, 0, output, 8, &got);
    case 22:
      if (!output) return 0;
      le::Store32(static_cast<uint8_t*>(output),
                  static_cast<uint32_t>(VCOMM_GetPortTypeA(static_cast<const char*>(input))));
      return 1;
    default:
      return 0;
  }
  win::SetLastError(win::kErrorInvalidParameter);
  return 0;
}

}  // namespace portlink
