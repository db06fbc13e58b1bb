#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Port texts that name several ports separated by ',' ("LPT1:,LPT2:").

// The number of ','-separated tokens: commas + 1, so an empty text is one
// (empty) token.
uint32_t CountTokens(std::u16string_view list);

// The n-th token (1-based) without its trailing ':'; empty outside 1..count.
std::u16string NthToken(std::u16string_view list, uint32_t n);

// Whether port is one of the list's tokens, compared without regard to case
// and without the tokens' trailing ':'.
bool PortInList(std::u16string_view port, std::u16string_view list);

// The text without one trailing ':'.
std::u16string_view WithoutColon(std::u16string_view text);
