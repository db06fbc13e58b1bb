#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// One INI file in memory. Every line that is not touched (comments, blank
// lines, lines it does not understand) is written back as it was read.
// Sections and keys match without regard to case; text is UTF-8 on disk.
class WIN_API IniDocument {
 public:
  static IniDocument Parse(std::string_view utf8);
  std::string Serialize() const;

  std::optional<std::u16string> Get(std::u16string_view section, std::u16string_view key) const;
  // BadName for a section holding ']' or a line break, a key holding '=' or
  // a line break (or starting with '[' or ';'), a value holding a line break.
  Status Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool DeleteKey(std::u16string_view section, std::u16string_view key);
  bool DeleteSection(std::u16string_view section);
  bool HasSection(std::u16string_view section) const;
  std::vector<std::u16string> Sections() const;
  std::vector<std::u16string> Keys(std::u16string_view section) const;

  static bool ValidSection(std::u16string_view section);
  static bool ValidKey(std::u16string_view key);
  static bool ValidValue(std::u16string_view value);

 private:
  enum class Kind { Other, Section, Entry };
  struct Line {
    Kind kind = Kind::Other;
    std::string raw;        // as read, for lines written back unchanged
    std::u16string name;    // section or key, as written
    std::u16string value;   // entries only
  };
  // Index of the section header line, or npos.
  size_t FindSection(std::u16string_view section) const;
  // [first entry line, end) of the section whose header is at s.
  size_t SectionEnd(size_t s) const;

  std::vector<Line> lines_;
};

// The profile calls: each one reads the file, changes it and writes it back
// in one step under the file's lock, so that processes sharing the file
// never lose each other's writes. A missing file reads as empty.
WIN_API std::optional<std::u16string> ProfileGet(const fs::path& file, std::u16string_view section,
                                                 std::u16string_view key);
WIN_API Status ProfileSet(const fs::path& file, std::u16string_view section, std::u16string_view key,
                          std::u16string_view value);
WIN_API Status ProfileDeleteKey(const fs::path& file, std::u16string_view section, std::u16string_view key);
WIN_API Status ProfileDeleteSection(const fs::path& file, std::u16string_view section);
WIN_API bool ProfileHasSection(const fs::path& file, std::u16string_view section);
WIN_API std::vector<std::u16string> ProfileSections(const fs::path& file);
WIN_API std::vector<std::u16string> ProfileKeys(const fs::path& file, std::u16string_view section);

// A profile file named as the system names it ("WATCHER.INI"): a bare file
// name, found without regard to case in the windows folder of the root.
// Empty for a name that is not a bare file name.
WIN_API fs::path ProfilePath(std::u16string_view name);

}  // namespace win
