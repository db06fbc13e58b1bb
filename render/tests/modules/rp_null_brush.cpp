// A renderer module whose capability record has no brush realisation.
#include <cstring>

extern "C" __attribute__((visibility("default"))) void* RPGetCapabilities(void* caps) {
  std::memset(caps, 0, 7 * sizeof(void*));
  return caps;
}
