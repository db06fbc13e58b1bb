#pragma once
// Pictures for tests of the programs that read PNG files: a file that
// claims a size its data does not hold.
#include <zlib.h>

#include <cstdint>
#include <string>

namespace png_samples {

inline void Put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

inline void Chunk(std::string& s, const char* type, const std::string& data) {
  Put32(s, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  s += body;
  Put32(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// Signature, header (8-bit RGB, width x height) and end: no image data.
inline std::string HeaderOnly(uint32_t width, uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Put32(ihdr, width);
  Put32(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace png_samples
