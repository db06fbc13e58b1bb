// The table of a shared port as other processes may have left it: any
// bytes in its page, committed or not, then this process opens the port,
// writes and closes it, as every job does. The walk stays inside the page,
// nothing crashes, and an open that the table allowed leaves a chain that
// can still be walked after its close.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_files.h"
#include "io/portlink/port_table.h"
#include "io/portlink/vcomm_exports.h"
#include "platform/parport/device.h"
#include "platform/win/shared_section.h"

namespace {

struct Fixture {
  fuzz::ScratchRoot root{"fuzz-port-map-"};
  par::Device device{"LPT1"};
  // Held for the run, as another process holding the port would: the
  // library maps this section when it opens LPT1.
  std::unique_ptr<win::SharedSection> table = win::SharedSection::Open(u"MapFile_LPT1", portlink::kTableBytes);
};

Fixture& Get() {
  static Fixture f;
  if (!f.table) __builtin_trap();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = Get();
  if (size < 1) return 0;
  const uint8_t ops = data[0];
  win::SharedSection& table = *f.table;
  table.Decommit(0, portlink::kTableBytes);  // reads as zeros
  if (!(ops & 1)) table.Commit(0, portlink::kTableBytes);
  if (table.IsCommitted(0)) std::memcpy(table.data(), data + 1, std::min(size - 1, portlink::kTableBytes));
  const int32_t bidirectional = (ops >> 1) % 3 - 1;  // -1, 0 or 1

  const uint32_t handle = VCOMM_OpenCommW(u"LPT1", bidirectional);
  if (handle != 0) {
    uint32_t written = 0;
    VCOMM_WriteComm(handle, "x", 1, &written);
    VCOMM_CloseComm(handle);
    if (!portlink::Chain(table)) __builtin_trap();
  }
  f.device.ClearLog();
  return 0;
}
