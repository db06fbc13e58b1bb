#pragma once
#include <cstdint>
#include <string>

// A string of the resource module RESPACK; empty when it has none.
std::u16string RespackText(uint32_t id);
