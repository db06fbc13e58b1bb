// Allocations, locks and frees on a shared area whose header and block
// records hold random bytes: every call stays inside the area's memory
// (AddressSanitizer sees the buffer's bounds) and none crashes. Frees go
// through the forms that never wait for another thread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "io/ioheap/blocks.h"
#include "io/ioheap/heap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Named objects of the waits go under a root of the target's own.
  const auto root = std::filesystem::temp_directory_path() / "fuzz_ioheap_root";
  std::filesystem::create_directories(root);
  std::filesystem::permissions(root, std::filesystem::perms::owner_all);
  setenv("BREVANT_ROOT", root.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kSize = 0x20000;
  std::vector<uint8_t> buffer(kSize);
  ioheap::AreaMemory mem{buffer.data(), buffer.size(), nullptr};
  if (!ioheap::HeapInit(mem, nullptr, kSize, "FUZZ", 0xF10010, nullptr)) return 0;
  ioheap::AreaRef area;
  area.mem = &mem;
  area.name = "FUZZ";
  ioheap::AreaLock lock(area);  // no mutex: waits end at once
  // A few good blocks first, so that the random bytes land on real records.
  uint32_t handles[4] = {};
  for (uint32_t& h : handles) h = ioheap::AllocBlock(area, 40, nullptr, false);
  ioheap::AllocBlock(area, 40, "GLOBAL", true);
  // The first part of the input is written over the header and the first records.
  const size_t overlay = size < 1024 ? size / 2 : 512;
  for (size_t i = 0; i < overlay; ++i) buffer[i % 1024] ^= data[i];
  std::vector<uint32_t> raw;
  for (size_t i = overlay; i + 2 < size; i += 3) {
    const uint32_t arg = data[i + 1] | (uint32_t(data[i + 2]) << 8);
    switch (data[i] % 8) {
      case 0:
        if (const uint32_t p = ioheap::HeapAllocRaw({&mem, 0}, arg)) raw.push_back(p);
        break;
      case 1:
        if (!raw.empty()) ioheap::HeapFreeRaw({&mem, 0}, raw[arg % raw.size()]);
        break;
      case 2: ioheap::AllocBlock(area, arg % 512, nullptr, false); break;
      case 3: ioheap::LockBlock(area, lock, handles[arg % 4] ^ (arg << 16), nullptr); break;
      case 4: ioheap::UnlockBlock(area, handles[arg % 4], nullptr, arg & 1); break;
      case 5: ioheap::FreeBlock(area, lock, handles[arg % 4], nullptr, ioheap::ThreadId(), true); break;
      case 6: ioheap::FreeBlock(area, lock, 0, "GLOBAL", ioheap::ThreadId(), true); break;
      case 7: ioheap::HeapFreeRaw({&mem, 0}, arg * 8 + 4); break;
    }
  }
  return 0;
}
