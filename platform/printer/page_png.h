#pragma once
#include <filesystem>

#include "platform/printer/export.h"
#include "platform/printer/page_builder.h"

namespace printer {

// The page as printed on white paper: cyan, magenta and yellow for colour
// planes 1-3 mixed subtractively, black over them. False when the file
// cannot be written.
PRINTER_API bool WritePagePng(const PrintedPage& page, const std::filesystem::path& path);
// One ink: its dots black on white.
PRINTER_API bool WriteInkPng(const InkPlane& plane, const std::filesystem::path& path);

}  // namespace printer
