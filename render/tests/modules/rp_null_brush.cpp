// A renderer module whose capability record has no brush realisation.
#include "engine/common/rp_entries.h"

extern "C" __attribute__((visibility("default"))) RPCAPS* RPGetCapabilities(RPCAPS* caps) {
  *caps = RPCAPS{};
  return caps;
}
