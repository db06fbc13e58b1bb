/*
 * Keeps session-end requests as a text file in the run folder, one decimal flags value per line,
 * appended by one function and parsed back by the other.
 */
#include "platform/ui/session.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace ui {

namespace {
std::filesystem::path LogPath() { return win::RunFolder("session") / "requests"; }
}  // namespace

BOOL ExitWindowsEx(UINT flags, DWORD) {
  const auto path = LogPath();
  // Appending means reading everything and rewriting it, so the lock must span both steps or a
  // concurrent request could be lost.
  win::FileLock lock(path);
  const std::string text = win::ReadFile(path).value_or("");
  return win::Ok(win::WriteFileAtomic(path, text + std::to_string(flags) + "\n")) ? TRUE : FALSE;
}

std::vector<uint32_t> RecordedSessionEnds() {
  std::vector<uint32_t> out;
  std::istringstream in(win::ReadFile(LogPath()).value_or(""));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10)));
  return out;
}

}  // namespace ui
