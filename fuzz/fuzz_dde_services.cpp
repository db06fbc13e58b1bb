// The DDE service table is a text file of the root that every DDE process
// reads to find servers: any bytes in it are read as entries or skipped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "platform/dde/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchRoot root("fuzz-dde-");
  fuzz::WriteInput((dde::wire::DdeDir() / "services").string(), data, size);
  for (const dde::wire::ServiceEntry& e : dde::wire::ReadServices()) {
    // An entry names a socket within the folder, never a path elsewhere.
    if (e.socket.find('/') != std::string::npos || e.socket == ".." || e.socket == "." || e.socket.empty()) __builtin_trap();
  }
  return 0;
}
