// Printer bytes read by the host's MLC engine: random bytes arrive on an
// in-memory port behind open channels, and PollForData reads and acts on
// them. Nothing reads past what arrived, and nothing crashes; a link that
// a fault reset comes up again for the next input.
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

namespace {

std::deque<uint8_t>& Reverse() {
  static std::deque<uint8_t> bytes;
  return bytes;
}

printer::MlcPeripheral& Printer() {
  static printer::MlcPeripheral p([](std::span<const uint8_t> b) { Reverse().insert(Reverse().end(), b.begin(), b.end()); });
  return p;
}

int32_t Read(uint32_t, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (*got < count && !Reverse().empty()) {
    out[(*got)++] = Reverse().front();
    Reverse().pop_front();
  }
  return 1;
}

int32_t Write(uint32_t, const void* data, uint32_t count, uint32_t* written) {
  Printer().Take({static_cast<const uint8_t*>(data), count});
  *written = count;
  return 1;
}

uint32_t LastError(uint32_t) { return 0; }

int32_t Escape(uint32_t, uint32_t function, void* input, void* output) {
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

void BringUp() {
  uint16_t handle = 0;
  uint32_t size = 4096;
  MLCOpenChannel(0, printer::kMlcPrintSocket, chanlink::kStreamChannel, &size, &handle, 0, 0, 0, 0, nullptr);
  size = 1;
  MLCOpenChannel(0, printer::kMlcStatusSocket, chanlink::kPacketChannel, &size, &handle, 0, 0, 0, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto root = std::filesystem::temp_directory_path() / "fuzz_chanlink_root";
  std::filesystem::create_directories(root);
  std::filesystem::permissions(root, std::filesystem::perms::owner_all);
  setenv("BREVANT_ROOT", root.c_str(), 1);
  chanlink::Io() = {Read, Write, LastError, Escape};
  if (!chanlink::Attach()) std::abort();
  // Nothing waits: a missing reply or byte ends its wait at once.
  chanlink::Tuning& t = chanlink::State().tuning;
  t.busy_timeout = t.not_busy_timeout = t.inter_packet = 0;
  chanlink::State().global->bMLCSetupDone = 1;
  chanlink::AddPortUse(0, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!chanlink::State().ports[0].fMlcInitDone) BringUp();
  Reverse().insert(Reverse().end(), data, data + size);
  for (int i = 0; i < 256 && !Reverse().empty(); ++i) {
    chanlink::PollOut out;
    chanlink::PollForData(0, 0, &out);
  }
  Reverse().clear();
  return 0;
}
