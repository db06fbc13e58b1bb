#pragma once
#include <string>
#include <string_view>

// Whether the directory stands in the search path as an entry of its own
// end: a match counts when ';' or the end follows it.
bool PathHasDir(std::u16string_view path, std::u16string_view dir);

// Adds the directory to the process's "Path" unless it is there: an unset
// "Path" becomes the directory; else its lower-cased value gets ";" and the
// directory appended.
void AddDirToProcessPath(const std::u16string& dir);

// The part of a printer name after its server: after the first backslash
// and up to two more ("\\srv\Office" -> "Office"); unchanged without one.
std::u16string FriendlyPrinterName(std::u16string_view name);
