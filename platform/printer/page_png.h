#pragma once
#include <filesystem>
#include <string>

#include "platform/printer/drop_model.h"
#include "platform/printer/export.h"
#include "platform/printer/page_builder.h"

namespace printer {

// The page as printed on white paper: cyan, magenta and yellow for colour
// planes 1-3 mixed subtractively, black over them, each dot as dark as the
// drop model makes its number of drops. Written row by row
// straight from the planes. False with the reason in `error` (when given)
// when the file cannot be written; no half-written file is left.
struct PageLook {
  // The picture is at least this large, grid dots: the stream carries no
  // sheet size, so the planes end at their last dot; the rest is white.
  int32_t min_width = 0;
  int32_t min_height = 0;
  // How dots of one, two and three drops look.
  DropModel drops = DropModel::Default();
};
PRINTER_API bool WritePagePng(const PrintedPage& page, const std::filesystem::path& path, const PageLook& look = {},
                              std::string* error = nullptr);
// One ink: its dots black on white.
PRINTER_API bool WriteInkPng(const InkPlane& plane, const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace printer
