#pragma once
// A printer's port list: one port, or several separated by commas (a port
// pool). The list is walked by position, so that a port named inside
// another port's name can never send the walk back.
#include <cstddef>
#include <string>
#include <string_view>

bool HasPooledPorts(std::u16string_view ports);
// The text before the first comma.
std::u16string FirstPooledPort(std::u16string_view ports);
// The entry after the one at *position (0 = the first); *position moves to
// it. Empty, with *position past the end, when there is none.
std::u16string NextPooledPort(std::u16string_view ports, size_t* position);
