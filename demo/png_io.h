#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// An 8-bit RGB picture from a PNG file; false with a message when the file
// cannot be read.
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height,
             std::string* error);
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height);

}  // namespace demo
