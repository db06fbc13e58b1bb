// Blocks of the kernel packet stream, each behind a 16-bit little-endian
// length, fed one write at a time to the checking reader.
#include <cstddef>
#include <cstdint>

#include "kernel/tests/km_stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kmtest::KmStreamReader reader;
  reader.font_answer = [](const std::u16string& name) { return name.size() % 2 == 0; };
  while (size >= 2) {
    size_t n = size_t(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (n > size) n = size;
    reader.Feed(data, n);
    data += n;
    size -= n;
  }
  reader.Finish();
  return 0;
}
