/*
 * Records help requests in a log file and reads them back; no help window is opened. WinHelpW
 * appends one line for each request it accepts, with window, file, command and argument separated
 * by tabs, and RecordedHelpCalls splits the lines again. Both must agree on this layout and on the
 * two commands whose argument is a list of pairs.
 */
#include "platform/ui/help_viewer.h"

#include <sstream>

#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace ui {

namespace {

std::filesystem::path LogPath() { return win::RunFolder("help") / "calls"; }

// A pair list longer than this is taken as unterminated.
constexpr size_t kMaxPairs = 1024;

}  // namespace

BOOL WinHelpW(HWND hwnd, LPCWSTR help_file, UINT command, UINT_PTR data) {
  if (!help_file || !*help_file) return FALSE;
  std::u16string_view file(help_file);
  // Tabs and line breaks separate fields and records in the log, so a name containing one could
  // not be read back.
  if (file.find_first_of(u"\t\r\n") != std::u16string_view::npos) return FALSE;
  std::string line = std::to_string(HwndToValue(hwnd)) + "\t" + win::ToUtf8(file) + "\t" + std::to_string(command);
  if (command == HELP_CONTEXTMENU || command == HELP_WM_HELP) {
    const auto* p = reinterpret_cast<const uint32_t*>(data);
    if (!p) return FALSE;
    line += "\t";
    // A zero in first place ends the list: 1, 10, 2, 20, 0 is written as "1,10;2,20;".
    for (size_t i = 0; p[2 * i] && i < kMaxPairs; ++i)
      line += std::to_string(p[2 * i]) + "," + std::to_string(p[2 * i + 1]) + ";";
  } else {
    line += "\t" + std::to_string(data);
  }
  auto path = LogPath();
  // Held from the read to the write, so that two callers cannot overwrite each other's line.
  win::FileLock lock(path);
  std::string text = win::ReadFile(path).value_or("");
  return win::Ok(win::WriteFileAtomic(path, text + line + "\n")) ? TRUE : FALSE;
}

std::vector<HelpCall> RecordedHelpCalls() {
  std::vector<HelpCall> out;
  auto text = win::ReadFile(LogPath());
  if (!text) return out;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream ls(line);
    for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
    if (f.size() != 4) continue;
    HelpCall c;
    c.window = static_cast<uint32_t>(std::strtoul(f[0].c_str(), nullptr, 10));
    c.file = win::FromUtf8(f[1]);
    c.command = static_cast<UINT>(std::strtoul(f[2].c_str(), nullptr, 10));
    if (c.command == HELP_CONTEXTMENU || c.command == HELP_WM_HELP) {
      std::istringstream ps(f[3]);
      for (std::string pair; std::getline(ps, pair, ';');) {
        size_t comma = pair.find(',');
        if (comma == std::string::npos) continue;
        // strtoul stops at the comma, so the first number needs no cutting out.
        c.pairs.emplace_back(static_cast<uint32_t>(std::strtoul(pair.c_str(), nullptr, 10)),
                             static_cast<uint32_t>(std::strtoul(pair.c_str() + comma + 1, nullptr, 10)));
      }
    } else {
      c.data = std::strtoull(f[3].c_str(), nullptr, 10);
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace ui
