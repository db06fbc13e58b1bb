#pragma once
#include <filesystem>
#include <string>

#include "platform/printer/drop_model.h"
#include "platform/printer/export.h"
#include "platform/printer/page_builder.h"

namespace printer {

// The page as printed on white paper: cyan, magenta and yellow for colour
// planes 1-3 mixed subtractively, black over them. A drop covers more
// than its cell: a colour drop is round and wider than its pitch
// (drop_model.h), so each dot takes a share of the ink of every drop whose
// footprint covers it, and looks as dark as the drop model makes that much
// ink. Black drops cover their cells. Written row by row straight from the
// planes, in RGB. False with the reason in `error` (when given) when the
// file cannot be written; no half-written file is left.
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
// One ink of the page (0 black, 1-3 the colour pens) drawn as in the page,
// in grey: how dark that ink alone lays each dot, on white.
PRINTER_API bool WriteInkPng(const PrintedPage& page, size_t ink, const std::filesystem::path& path,
                             const PageLook& look = {}, std::string* error = nullptr);

}  // namespace printer
