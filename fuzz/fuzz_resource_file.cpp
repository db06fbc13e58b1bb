/*
 * Parses any bytes as a resource table and, when they are accepted, reads through each type 6
 * entry it lists.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/resource_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<win::ResourceTable> t;
  if (win::ResourceTable::Parse(std::vector<uint8_t>(data, data + size), &t) == win::Status::Ok) {
    for (uint32_t id : t->Ids(6)) {
      auto r = t->Find(6, id);
      uint8_t sink = 0;
      for (uint8_t b : *r) sink = static_cast<uint8_t>(sink ^ b);  // every byte must be readable
      // Using sink here keeps the compiler from dropping the reads.
      asm volatile("" : : "r"(sink));
    }
  }
  return 0;
}
