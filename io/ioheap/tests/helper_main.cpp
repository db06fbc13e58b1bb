// A second process on a shared area.
//   area NAME SIZE FLAGS OFFSET OUTFILE
//       creates or opens the area, reads the 32-bit value at OFFSET of it,
//       takes 16 bytes and fills them with 0x5A, writes "created value
//       offset" to OUTFILE, and releases the area once OUTFILE.close exists
//   named AREA BLOCK OUTFILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "io/ioheap/ioheap_exports.h"
#include "platform/win/le_bytes.h"

// named AREA BLOCK OUTFILE: takes a reference on the named block of a 64 KB
// area, frees it again and writes "handle free-result".
int Named(const char* area_name, const char* block, const std::string& out) {
  const uint32_t area = memCreateSharedArea(0x10000, area_name, 0x10000, nullptr);
  if (!area) return 3;
  const uint32_t handle = memAllocNamedBlock(area, 999, block);
  const int32_t freed = memFreeNamedBlock(area, block);
  {
    std::ofstream f(out + ".tmp");
    f << handle << " " << freed << "\n";
  }
  std::rename((out + ".tmp").c_str(), out.c_str());
  memReleaseSharedArea(area);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "named") == 0) return Named(argv[2], argv[3], argv[4]);
  if (argc != 7 || std::strcmp(argv[1], "area") != 0) return 2;
  uint32_t created = 9;
  const uint32_t area = memCreateSharedArea(std::strtoul(argv[3], nullptr, 0), argv[2],
                                            std::strtoul(argv[4], nullptr, 0), &created);
  if (!area) return 3;
  auto* base = static_cast<uint8_t*>(memConvertHandle(area));
  const uint32_t value = le::Load32(base + std::strtoul(argv[5], nullptr, 0));
  auto* block = static_cast<uint8_t*>(memAlloc(area, 16));
  if (!block) return 4;
  std::memset(block, 0x5A, 16);
  const std::string out = argv[6];
  {
    std::ofstream f(out + ".tmp");
    f << created << " " << value << " " << (block - base) << "\n";
  }
  std::rename((out + ".tmp").c_str(), out.c_str());
  for (int i = 0; i < 5000 && !std::filesystem::exists(out + ".close"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  memReleaseSharedArea(area);
  return 0;
}
