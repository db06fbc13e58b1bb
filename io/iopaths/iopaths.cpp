/*
 * Chooses how a printer port is driven and hands the caller a table of functions for it: either
 * over an MLC channel or over a plain VCOMM handle. StartupPath reads the model from the device
 * ID, looks up that model's settings, tries the channel if they ask for it and otherwise opens the
 * plain port. The functions keep their state in the caller's IoPathPort, where `handle` is a
 * channel in one path and a comm handle in the other. A table therefore goes only with the port it
 * was filled for, and StartupPath has to succeed before its functions are used.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "io/chanlink/chanlink_exports.h"
#include "io/iopaths/iopaths_exports.h"
#include "io/portlink/vcomm_exports.h"
#include "platform/win/clock.h"
#include "platform/win/ini_file.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace iopaths {

namespace {

constexpr const char16_t* kPortNames[] = {u"LPT1", u"LPT2", u"LPT3"};
constexpr uint32_t kChannelWriteLimitS = 15, kPlainWriteLimitS = 60;
constexpr int32_t kNoMessage = -15;  // MLCRead: no message waiting (packet channel)
// A write that took nothing tries again after a pause that doubles from 1 ms
// up to this, so that a printer withholding credit is waited for, not spun
// on, while credit that comes back soon costs little.
constexpr uint32_t kLongestStallPauseMs = 100;

// Ports count from 0, so 2 is LPT3. For a higher number the null makes StartupPath return 0.
const char16_t* PortName(const IoPathPort* p) { return p->port < 3 ? kPortNames[p->port] : nullptr; }

// Only the presence of the value counts, not what it holds. It lets StartupPath go on to the plain
// port when no model could be read.
bool MonitorValueExists() {
  return win::Registry::GetValue(u"HKEY_LOCAL_MACHINE",
                                 u"System\\CurrentControlSet\\Control\\Print\\Monitors\\CVK4 Language Monitor",
                                 u"CVK4ECP")
      .has_value();
}

// The write loops: whole seconds of the tick count, so that a write that
// makes no progress ends after the limit.
bool PastLimit(uint32_t start_ms, uint32_t limit_s) {
  // Both times are cut to whole seconds, so a limit of 15 ends a write after a little over 15 and
  // up to 16 seconds. The test now > start keeps the unsigned subtraction from giving a huge
  // number when the tick count has wrapped.
  const uint32_t now = win::GetTickCount() / 1000, start = start_ms / 1000;
  return now > start && now - start > limit_s;
}

int32_t ChannelClose(IoPathPort* p) {
  if (!p) return 0;
  int32_t result = 1;
  // The channel is closed before the port handle under it is released. Both fields are cleared, so
  // a second call closes nothing and returns 1.
  if (p->handle) {
    if (MLCCloseChannel(static_cast<uint16_t>(p->handle)) < 0) result = 0;
    p->handle = 0;
  }
  if (p->link_port) {
    result = MLCReleasePortHandle(p->link_port);
    p->link_port = 0;
  }
  return result;
}

int32_t ChannelRead(IoPathPort* p, void* buffer, uint32_t length, uint32_t* count) {
  if (count) *count = 0;
  if (!p || !p->handle || !count) return 0;
  const int32_t r = MLCRead(static_cast<uint16_t>(p->handle), buffer, length, 0, 0);
  // No message waiting on a packet channel: a poll lets one the printer sent
  // arrive for the next read, as the write lets credit arrive, without
  // counting on the port owner's timer.
  if (r == kNoMessage) MLCPollChannels(0);
  if (r < 0) return 0;
  *count = static_cast<uint32_t>(r);
  return 1;
}

// Writes the whole buffer through `step` (bytes taken, or below 0 for a
// failure), giving up once a short write finds `limit_s` seconds gone.
template <typename Step>
int32_t WriteWhole(IoPathPort* p, const void* buffer, uint16_t length, uint32_t* count, uint32_t limit_s, Step step) {
  if (count) *count = 0;
  if (!p || !p->handle || !count) return 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // The limit runs from here for the whole write; a step that takes bytes resets the pause but not
  // this start.
  const uint32_t start = win::GetTickCount();
  uint32_t done = 0, pause_ms = 1;
  while (done < length) {
    const int64_t r = step(bytes + done, length - done);
    if (r < 0) break;
    // Cut to what is left, so that `done` cannot pass `length` whatever the step reports.
    done += static_cast<uint32_t>(std::min<int64_t>(r, length - done));
    if (done == length) break;
    if (r > 0) {
      pause_ms = 1;
    } else {
      // The pauses run 1, 2, 4 and so on to 64 ms, then stay at 100.
      win::Sleep(pause_ms);
      pause_ms = std::min(pause_ms * 2, kLongestStallPauseMs);
    }
    if (PastLimit(start, limit_s)) break;
  }
  *count = done;
  // A write cut short returns 0 but still reports the bytes taken, so the caller can go on from
  // there. A length of 0 succeeds without a step.
  return done == length ? 1 : 0;
}

int32_t ChannelWrite(IoPathPort* p, const void* buffer, uint16_t length, uint32_t* count) {
  return WriteWhole(p, buffer, length, count, kChannelWriteLimitS, [p](const uint8_t* bytes, uint32_t left) -> int64_t {
    const int32_t r = MLCWrite(static_cast<uint16_t>(p->handle), bytes, left, 0, 0);
    if (r >= 0 && static_cast<uint32_t>(r) < left) MLCPollChannels(0);  // lets credit arrive
    return r;
  });
}

int32_t ChannelControl(IoPathPort* p, uint32_t a, const void* b, uint32_t c, void* d, uint32_t e, uint32_t* out) {
  if (!p || !p->handle) return 0;
  // The return value says only that the call was made; its own result, even a negative one, goes
  // to `out`.
  const int32_t r = MLCEscapeCommFunction(static_cast<uint16_t>(p->handle), a, const_cast<void*>(b), c, d, e, 0);
  if (out) *out = static_cast<uint32_t>(r);
  return 1;
}

int32_t MapError(uint32_t) { return 0; }

int32_t ChannelLastError(IoPathPort*) { return 0; }

int32_t PlainClose(IoPathPort* p) {
  if (!p) return 0;
  if (p->handle) VCOMM_CloseComm(p->handle);
  p->handle = 0;
  return 1;
}

int32_t PlainRead(IoPathPort* p, void* buffer, uint32_t length, uint32_t* count) {
  if (!p || !p->handle) return 0;
  return VCOMM_ReadComm(p->handle, buffer, length, count);
}

int32_t PlainWrite(IoPathPort* p, const void* buffer, uint16_t length, uint32_t* count) {
  return WriteWhole(p, buffer, length, count, kPlainWriteLimitS, [p](const uint8_t* bytes, uint32_t left) -> int64_t {
    uint32_t n = 0;
    // A failed call becomes -1, which ends the loop at once, while a success with 0 bytes is tried
    // again after a pause.
    return VCOMM_WriteComm(p->handle, bytes, left, &n) ? int64_t{n} : -1;
  });
}

int32_t PlainControl(IoPathPort* p, uint32_t a, const void* b, uint32_t c, void* d, uint32_t e, uint32_t* out) {
  if (!p || !p->handle) return 0;
  return VCOMM_GetPrinterDataFromPortW(p->handle, a, b, c, d, e, out);
}

int32_t PlainLastError(IoPathPort* p) {
  return p && p->handle ? static_cast<int32_t>(VCOMM_GetLastError(p->handle)) : 0;
}

bool OpenChannelPath(IoPathPort* p) {
  // A port handle or channel already held is used again. If the channel fails to open, the port
  // handle stays in `link_port` and StartupPath releases it.
  if (!p->link_port && !(p->link_port = MLCGetPortHandle(p->port))) return false;
  if (p->handle) return true;
  uint32_t size = p->channel_type == 2 ? 1024 : 128;
  uint16_t handle = 0;
  uint8_t level = 1;
  const int32_t r = MLCOpenChannel(p->port, p->psid, p->channel_type, &size, &handle, p->notify_wnd, p->notify_msg, 0,
                                   p->callback, &level);
  if (r < 0) {
    p->handle = 0;
    return false;
  }
  p->handle = handle;
  return true;
}

}  // namespace

// Reads hex digits in pairs, low byte first: "0200" gives the bytes 02 and 00 and so the value 2,
// while "2" alone gives 0x20. Up to eight digits are read but only the first four count. Null or
// empty text gives 0.
uint16_t DecodeIniWord(const char16_t* text) {
  uint8_t bytes[4] = {};
  for (int i = 0; text && i < 8 && text[i]; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    const int digit = (c >= u'a' && c <= u'z') ? c - 87 : c - 48;
    const uint8_t half = static_cast<uint8_t>(digit & 0xF);
    bytes[i / 2] = static_cast<uint8_t>(i % 2 == 0 ? (bytes[i / 2] & 0x0F) | half << 4 : (bytes[i / 2] & 0xF0) | half);
  }
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

bool ReadDeviceModel(const char16_t* port, std::u16string* model) {
  char id[1024] = {};
  uint32_t count = 0;
  // One byte less than the buffer is offered, which leaves room for the zero set below.
  if (!VCOMM_GetDeviceIdW(port, id, sizeof id - 1, &count) || count == 0) return false;
  count = std::min<uint32_t>(count, sizeof id - 1);
  id[count] = 0;
  // The ID's 16-bit length field comes first.
  if (count <= 2) return false;
  std::string_view rest(id + 2, count - 2);
  rest = rest.substr(0, rest.find('\0'));
  bool found = false;
  while (!rest.empty()) {
    // Walks "KEY:value;" pairs. Keys must match exactly, a last value needs no semicolon, and if
    // both model keys occur the later one wins.
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) break;
    const std::string_view key = rest.substr(0, colon + 1);
    rest.remove_prefix(colon + 1);
    const size_t semi = rest.find(';');
    const std::string_view value = rest.substr(0, semi);
    rest.remove_prefix(semi == std::string_view::npos ? rest.size() : semi + 1);
    if (key == "MODEL:" || key == "MDL:") {
      *model = win::FromUtf8(std::string(value));
      found = true;
    }
  }
  return found;
}

bool ReadPathSettings(const char16_t* port, const char16_t* model_description) {
  const auto word = [](std::u16string_view section, std::u16string_view key) {
    // A missing entry counts as "0000", so both settings must be present to turn the channel on:
    // Bidi as "0100" and CableTest as "0200", the latter in a section named like "CV X
    // Series,LPT1".
    const auto v = win::ProfileGet(win::ProfilePath(u"WATCHER.INI"), section, key);
    std::u16string text = v ? v->substr(0, 9) : u"0000";
    return DecodeIniWord(text.c_str());
  };
  if (word(u"Common", u"Bidi") != 1) return false;
  return word(std::u16string(model_description) + u"," + port, u"CableTest") == 2;
}

}  // namespace iopaths

extern "C" int32_t StartupPath(IoPathPort* p, IoPathTable* table) {
  using namespace iopaths;
  if (!p || !table) return 0;
  try {
    table->size = 24;
    const char16_t* port = PortName(p);
    if (!port) return 0;
    std::u16string model;
    const bool have_model = ReadDeviceModel(port, &model);
    // Without a model only the plain port is left, as the channel's settings are looked up by
    // model.
    if (!have_model && !MonitorValueExists()) return 0;
    if (have_model) {
      std::u16string text = u"CV " + model + u" Series";
      text.resize(std::min<size_t>(text.size(), 63));
      std::memset(p->model, 0, sizeof p->model);
      std::memcpy(p->model, text.data(), text.size() * sizeof(char16_t));
      if (ReadPathSettings(port, text.c_str()) && OpenChannelPath(p)) {
        *table = {24, ChannelClose, ChannelRead, ChannelWrite, ChannelControl, MapError, ChannelLastError};
        p->path_kind = 1;
        return 1;
      }
      // A channel that did not open falls back to the plain port.
      if (p->link_port) {
        // Released here because the plain table's close function does not touch `link_port`.
        MLCReleasePortHandle(p->link_port);
        p->link_port = 0;
      }
    }
    if (!p->handle && !(p->handle = VCOMM_OpenCommW(port, 0))) return 0;
    *table = {24, PlainClose, PlainRead, PlainWrite, PlainControl, MapError, PlainLastError};
    p->path_kind = 0;
    return 1;
  } catch (...) {
    // Stops exceptions, such as a failed string allocation, from leaving a function with C
    // linkage.
    return 0;
  }
}
