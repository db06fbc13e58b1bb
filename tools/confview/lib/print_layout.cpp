/*
 * Cuts a text into lines and pages in one pass, taking each line off the front of a view and
 * opening a page only when a piece needs one, so an empty text gives no pages.
 */
#include "tools/confview/lib/print_layout.h"

std::vector<PrintedPage> LayOutPages(std::u16string_view text, size_t chars_per_line, size_t lines_per_page) {
  std::vector<PrintedPage> pages;
  if (chars_per_line == 0 || lines_per_page == 0) return pages;
  auto put = [&](std::u16string_view piece) {
    if (pages.empty() || pages.back().size() >= lines_per_page) pages.emplace_back();
    pages.back().emplace_back(piece);
  };
  while (!text.empty()) {
    const size_t feed = text.find(u'\n');
    std::u16string_view line = text.substr(0, feed);
    text.remove_prefix(feed == std::u16string_view::npos ? text.size() : feed + 1);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    // The body runs once even for a blank line, which thereby keeps its place on the page as an
    // empty piece.
    do {
      put(line.substr(0, chars_per_line));
      line.remove_prefix(std::min(line.size(), chars_per_line));
    } while (!line.empty());
  }
  return pages;
}
