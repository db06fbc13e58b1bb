/*
 * Deletes shortcuts from the common Startup folder, taking their names from a string library by
 * id. RunLnkClean finds the switch and passes the text after it to RemoveStartupShortcuts, which
 * loads the library, splits the text into words and removes one link per id. The library is loaded
 * before the words are looked at, so a missing library answers 0 even for a text that asks for
 * nothing.
 */
#include "setup/lnkclean.h"

#include <system_error>
#include <vector>

#include "platform/win/drives.h"
#include "platform/win/module.h"
#include "platform/win/root.h"
#include "platform/win/shell_folders.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"
#include "setup/setup_config.h"

namespace setup {

namespace {

// The words of the text, split at blanks, tabs and commas.
std::vector<std::u16string> Words(const std::u16string& text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t c : text) {
    if (c == u' ' || c == u'\t' || c == u',') {
      // A moved-from string has no specified content, so it is cleared before the next word.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The decimal value of a word's leading digits, as a 16-bit string id.
uint16_t StringId(const std::u16string& word) {
  uint32_t v = 0;
  for (char16_t c : word) {
    if (c < u'0' || c > u'9') break;
    // Masking at each step keeps the value modulo 65536 and the product from overflowing: 65546
    // becomes 10. A word without a leading digit gives 0.
    v = (v * 10 + (c - u'0')) & 0xFFFF;
  }
  return static_cast<uint16_t>(v);
}

// A string of the library; false when it has none.
bool LoadLibraryString(const win::Module* library, uint16_t id, std::u16string* out) {
  const win::ResourceTable* table = library->resources();
  const auto bytes = table ? table->Find(win::kRtString, id) : std::nullopt;
  if (!bytes || bytes->size() < 2) return false;
  out->clear();
  // The bytes are UTF-16, low byte first; an odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes->size() && out->size() < kMaxShortcutName; i += 2)
    out->push_back(static_cast<char16_t>((*bytes)[i] | (*bytes)[i + 1] << 8));
  return true;
}

// The string library: "<drive root>CVK4\STRPACK2.DLL".
win::Module* LoadStringLibrary() {
  const std::u16string windows = win::GetWindowsDirectoryW();
  // "C:\Windows" gives "C:\CVK4". Without a backslash npos + 1 wraps to 0 and the path is just
  // "CVK4".
  const std::u16string path = windows.substr(0, windows.find(u'\\') + 1) + u"CVK4";
  const fs::path folder = win::DrivePath(win::ToUtf8(path));
  win::Module* library = nullptr;
  if (folder.empty() || !win::Ok(win::Module::LoadFrom(folder, u"STRPACK2.DLL", &library))) return nullptr;
  // The caller owns the library and has to free it on every way out.
  return library;
}

}  // namespace

int RemoveStartupShortcuts(const std::u16string& text) {
  win::Module* library = LoadStringLibrary();
  if (!library) return 0;
  const std::vector<std::u16string> words = Words(text);
  if (words.empty() || !win::EqualsNoCase(words[0], u"STARTUP")) {
    win::Module::Free(library);
    return 1;
  }
  const std::u16string startup = win::SHGetSpecialFolderPathW(win::kCsidlCommonStartup, false);
  const fs::path folder = startup.empty() ? fs::path() : win::DrivePath(win::ToUtf8(startup));
  if (folder.empty()) {
    win::Module::Free(library);
    return 0;
  }
  // Word 0 is STARTUP and word 1 is skipped; the ids start at word 2.
  for (size_t i = 2; i < words.size(); ++i) {
    std::u16string name;
    if (!LoadLibraryString(library, StringId(words[i]), &name)) {
      win::Module::Free(library);
      // Links removed for earlier ids stay removed.
      return 0;
    }
    // A string that names a path is no shortcut of this folder.
    if (!SafeFileName(name)) continue;
    const fs::path link = win::ResolveNoCase(folder, name + u".LNK");
    std::error_code ec;
    // A link that is missing or cannot be removed does not change the exit code.
    if (!link.empty()) fs::remove(link, ec);
  }
  win::Module::Free(library);
  return 1;
}

// For "/I STARTUP x 12" the last slash is at 0, so the text starts at 3, with "STARTUP x 12".
int RunLnkClean(const std::u16string& command_line) {
  if (command_line.empty()) return 0;
  const std::u16string line = command_line.substr(0, kMaxLnkCleanLine);
  bool removal = false;
  size_t last = std::u16string::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != u'/') continue;
    last = i;
    if (i + 1 < line.size() && (line[i + 1] == u'I' || line[i + 1] == u'i')) removal = true;
  }
  if (!removal) return 1;
  // The text begins after the slash, the switch letter and one separator.
  const size_t start = last + 3;
  return RemoveStartupShortcuts(start < line.size() ? line.substr(start) : std::u16string());
}

}  // namespace setup
