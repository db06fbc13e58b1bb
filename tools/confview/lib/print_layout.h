#pragma once
// How the configuration file is laid out on printed pages: each text line
// (split at line feeds, a trailing carriage return dropped) is cut into
// pieces of at most the characters of a printed line, nothing of it lost,
// and a page holds at most its count of lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

using PrintedPage = std::vector<std::u16string>;
std::vector<PrintedPage> LayOutPages(std::u16string_view text, size_t chars_per_line, size_t lines_per_page);
