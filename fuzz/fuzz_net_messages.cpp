// The messages of the network link: requests the agent interprets and
// replies the client library decodes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/lanagent/agent.h"
#include "net/netxport/netxport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* agent = [] {
    auto* a = new lanagent::Agent("FUZZAGENT", nullptr);
    MNGInit();
    return a;
  }();
  // The first byte picks the side and whether the request comes from the
  // agent's own process.
  if (size < 1) return 0;
  if (data[0] & 1) {
    VectorExecute(data + 1, static_cast<uint32_t>(size - 1));
  } else {
    agent->Interpret(data + 1, size - 1, (data[0] & 2) ? static_cast<uint32_t>(::getpid()) : 1);
  }
  return 0;
}
