/*
 * Tells whether a directory already closes an entry of a search path, appends it to the process's
 * "Path" if not, and separately strips the server from a printer name.
 */
#include "shim/shim_path.h"

#include "platform/win/environment.h"
#include "platform/win/text.h"

bool PathHasDir(std::u16string_view path, std::u16string_view dir) {
  if (dir.empty()) return false;
  // After a match that runs on into a longer name the search resumes one character later, so
  // "c:\drv2;c:\drv" is still found at its second entry. Case counts, so both arguments must be
  // folded alike.
  for (size_t at = path.find(dir); at != std::u16string_view::npos; at = path.find(dir, at + 1)) {
    size_t end = at + dir.size();
    if (end == path.size() || path[end] == u';') return true;
  }
  return false;
}

void AddDirToProcessPath(const std::u16string& dir) {
  std::optional<std::u16string> path = win::GetEnvironmentVariableW(u"Path");
  if (!path) {
    win::SetEnvironmentVariableW(u"Path", &dir);
    return;
  }
  // Folded for the comparison; if the directory is found, the variable keeps its original
  // spelling.
  std::u16string lower = win::Fold(*path);
  if (PathHasDir(lower, dir)) return;
  lower += u';';
  lower += dir;
  win::SetEnvironmentVariableW(u"Path", &lower);
}

std::u16string FriendlyPrinterName(std::u16string_view name) {
  size_t from = 0;
  // Passes three backslashes at most: "\\srv\a\b" loses the leading pair and the one after "srv",
  // leaving "a\b".
  for (int n = 0; n < 3; ++n) {
    size_t at = name.find(u'\\', from);
    if (at == std::u16string_view::npos) break;
    from = at + 1;
  }
  return std::u16string(name.substr(from));
}
