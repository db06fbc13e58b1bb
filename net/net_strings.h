#pragma once
// Two texts in one buffer, as the call and listen requests carry them:
// the first text, a NUL, the second text, a NUL.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The joined bytes; their size is the total length with both terminators.
std::string JoinStrings(std::string_view first, std::string_view second);
// False when the buffer does not hold two NUL-terminated texts.
bool SplitStrings(const uint8_t* data, size_t length, std::string* first, std::string* second);
// A copy of the bytes; null for a null source.
std::unique_ptr<uint8_t[]> DuplicateBytes(const uint8_t* data, size_t length);
