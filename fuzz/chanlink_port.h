#pragma once
// For the CHANLINK targets: LPT1 in memory, with the simulated printer's
// MLC side behind it, and CHANLINK attached in a root of the run's own with
// the print and status channels open on it. Nothing waits: a missing reply
// or byte ends its wait at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <span>
#include <string>

#include "io/chanlink/chanlink_exports.h"
#include "io/chanlink/engine.h"
#include "io/chanlink/state.h"
#include "platform/printer/mlc_peripheral.h"

namespace fuzz {

// The printer's bytes not yet read by the host.
inline std::deque<uint8_t>& Reverse() {
  static std::deque<uint8_t> bytes;
  return bytes;
}

inline printer::MlcPeripheral& Printer() {
  static printer::MlcPeripheral p([](std::span<const uint8_t> b) { Reverse().insert(Reverse().end(), b.begin(), b.end()); });
  return p;
}

namespace lpt {

inline int32_t Read(uint32_t, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (*got < count && !Reverse().empty()) {
    out[(*got)++] = Reverse().front();
    Reverse().pop_front();
  }
  return 1;
}

inline int32_t Write(uint32_t, const void* data, uint32_t count, uint32_t* written) {
  Printer().Take({static_cast<const uint8_t*>(data), count});
  *written = count;
  return 1;
}

inline uint32_t LastError(uint32_t) { return 0; }

inline int32_t Escape(uint32_t, uint32_t function, void* input, void* output) {
  if (function == 19) {
    std::memset(output, 0, 4);
    static_cast<uint8_t*>(output)[0] = 0x4;
  } else if (function == 18) {
    const std::string id = std::string("\0\x17", 2) + "MFG:F;CMD:SCP,MLC;MDL:F;";
    std::memcpy(output, id.data(), id.size());
    static_cast<uint8_t*>(input)[0] = static_cast<uint8_t>(id.size());
  }
  return 1;
}

}  // namespace lpt

// Drops what an input left on the wire and in the printer's log, which
// would otherwise grow over the run.
inline void EndInput() {
  Reverse().clear();
  Printer().ClearLog();
}

// Attaches CHANLINK under the root `name` of the temporary folder.
inline void AttachChanlink(const char* name) {
  const auto root = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(root);
  std::filesystem::permissions(root, std::filesystem::perms::owner_all);
  setenv("BREVANT_ROOT", root.c_str(), 1);
  chanlink::Io() = {lpt::Read, lpt::Write, lpt::LastError, lpt::Escape};
  if (!chanlink::Attach()) std::abort();
  chanlink::Tuning& t = chanlink::State().tuning;
  t.busy_timeout = t.not_busy_timeout = t.inter_packet = 0;
  chanlink::State().global->bMLCSetupDone = 1;
  chanlink::AddPortUse(0, 1);
}

// Opens the print (stream) and status (packet) channels of LPT1, which
// brings the link up; the channel handles, 0 for one that did not open.
struct Channels {
  uint16_t print = 0, status = 0;
};
inline Channels BringUp() {
  Channels c;
  uint32_t size = 4096;
  MLCOpenChannel(0, printer::kMlcPrintSocket, chanlink::kStreamChannel, &size, &c.print, 0, 0, 0, 0, nullptr);
  size = 1;
  MLCOpenChannel(0, printer::kMlcStatusSocket, chanlink::kPacketChannel, &size, &c.status, 0, 0, 0, 0, nullptr);
  return c;
}

}  // namespace fuzz
