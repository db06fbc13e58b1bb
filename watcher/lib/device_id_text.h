#pragma once
// The device ID as the status monitor shows it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The lines shown for a device ID text (8-bit): for each of "MFG:",
// "DESCRIPTION:" and "REV:" found, its value (up to ';' or the end, at most
// 127 characters) after the label strings 3761, 3762 and 3763; then, when
// the "VSTATUS:" value holds ",B" and five digits, the digits after string
// 3766, with "E" before them for an ID that came from the store. Each line
// ends in "\n"; with none of them, string 3765. `text` gives the strings.
std::u16string DescribeDeviceId(std::string_view id, bool from_store,
                                const std::function<std::u16string(uint32_t)>& text);
