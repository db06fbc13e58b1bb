/*
 * Looks up, changes and applies the drive table, which is read from its file on each call and not
 * cached. SetDrive and RemoveDrive hold the file lock from the read to the write, so that two
 * changes at once do not lose one another; lookups take no lock. Paths go through MapPath, which
 * picks the drive's folder and appends the components one by one.
 */
#include "platform/win/drives.h"

#include <map>
#include <sstream>
#include <string>

#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace win {

namespace {

struct Drive {
  uint32_t type = DRIVE_NO_ROOT_DIR;
  fs::path folder;
};

// The table lies beside the drives' own folders.
fs::path TablePath() { return RuntimeRoot() / "drives" / "table"; }

// Gives 0 for anything but a letter, which callers use as their validity test.
char Upper(char16_t letter) {
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  return letter >= u'A' && letter <= u'Z' ? static_cast<char>(letter) : 0;
}

// Lines that do not parse are skipped: a damaged table loses only them.
std::map<char, Drive> ReadTable() {
  std::map<char, Drive> t;
  auto text = ReadFile(TablePath());
  if (!text) return t;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    // Fixed columns, as in "D 3 /mnt/d": letter at 0, type digit at 2, folder from 4. Five
    // characters is the least that leaves a folder.
    if (line.size() < 5 || line[1] != ' ' || line[3] != ' ') continue;
    char l = Upper(static_cast<unsigned char>(line[0]));
    // A character below '0' wraps to a huge number, so the one upper limit below refuses both
    // sides.
    uint32_t type = static_cast<uint32_t>(line[2] - '0');
    if (!l || type > DRIVE_RAMDISK) continue;
    t[l] = Drive{type, fs::path(line.substr(4))};
  }
  return t;
}

Status WriteTable(const std::map<char, Drive>& t) {
  std::string out;
  for (const auto& [l, d] : t) out += std::string(1, l) + " " + std::to_string(d.type) + " " + d.folder.string() + "\n";
  return WriteFileAtomic(TablePath(), out);
}

}  // namespace

uint32_t GetDriveType(char16_t letter) {
  char l = Upper(letter);
  if (!l) return DRIVE_NO_ROOT_DIR;
  auto t = ReadTable();
  auto it = t.find(l);
  return it == t.end() ? DRIVE_NO_ROOT_DIR : it->second.type;
}

fs::path DriveRoot(char16_t letter) {
  char l = Upper(letter);
  if (!l) return {};
  auto t = ReadTable();
  auto it = t.find(l);
  return it == t.end() ? fs::path() : it->second.folder;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

fs::path MapPath(std::string_view path, bool folder) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return {};
  char16_t drive = u'c';
  if (path.size() >= 2 && path[1] == ':') {
    drive = static_cast<unsigned char>(path[0]);
    path.remove_prefix(2);
  }
  const char letter = Upper(drive);
  if (!letter) return {};
  fs::path native = DriveRoot(drive);
  // A drive without a table entry gets a lower-case folder, "drives/d" for D or d.
  if (native.empty()) {
    native = RootFolder(fs::path("drives") / std::string(1, static_cast<char>(letter - 'A' + 'a')));
  }
  bool named = false;
  while (!path.empty()) {
    const size_t end = path.find_first_of("\\/");
    const std::string_view part = path.substr(0, end);
    path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
    // Doubled and trailing separators add nothing.
    if (part.empty()) continue;
    // Refusing ".." keeps the result from climbing above the drive's folder.
    if (part == "." || part == "..") return {};
    native /= std::string(part);
    named = true;
  }
  // For "c:\" no component was named: DrivePath gives an empty path, DriveFolderPath the drive's
  // root.
  return named || (folder && !native.empty()) ? native : fs::path{};
}

}  // namespace

fs::path DrivePath(std::string_view path) { return MapPath(path, false); }

// Without this test an empty path would map to the root of drive c.
fs::path DriveFolderPath(std::string_view path) { return path.empty() ? fs::path{} : MapPath(path, true); }

Status SetDrive(char16_t letter, uint32_t type, const fs::path& folder) {
  char l = Upper(letter);
  std::string f = folder.string();
  // A line break in the folder would split its table line in two.
  if (!l || type > DRIVE_RAMDISK || f.empty() || f.find('\n') != std::string::npos) return Status::Invalid;
  FileLock lock(TablePath());
  if (!lock.held()) return Status::IoError;
  auto t = ReadTable();
  t[l] = Drive{type, folder};
  return WriteTable(t);
}

Status RemoveDrive(char16_t letter) {
  char l = Upper(letter);
  if (!l) return Status::Invalid;
  FileLock lock(TablePath());
  if (!lock.held()) return Status::IoError;
  auto t = ReadTable();
  // An unknown letter leaves the file unwritten.
  if (!t.erase(l)) return Status::NotFound;
  return WriteTable(t);
}

}  // namespace win
