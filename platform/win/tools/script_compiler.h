#pragma once
// The resource compiler's script language (described in rescomp.cpp):
// a script's text becomes resources in a resource writer. Files the script
// names (included scripts, data, pictures) come through a reader, so that
// the compiler runs on scripts held in memory as well as on the disk's.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/resource_file.h"

namespace rescomp {

// Scripts and the data they take in are kilobytes; pictures go through the
// PNG reader, which checks their own sizes.
inline constexpr size_t kMaxInput = size_t{64} << 20;

// The bytes of a file a script names, or nullopt with the reason in `why`.
using FileReader = std::function<std::optional<std::string>(const std::filesystem::path& path, std::string* why)>;

// Regular files of the disk, up to kMaxInput bytes.
std::optional<std::string> ReadDiskFile(const std::filesystem::path& path, std::string* why);

struct Outcome {
  bool ok = false;
  size_t resources = 0;  // how many the script (and its includes) defined
  std::string error;     // "SCRIPT:LINE: what was wrong", when not ok
};

// Compiles `text`, the script at `script` (the names it holds are taken
// relative to its folder), adding its resources to `writer`. Stops at the
// first line that is not understood.
Outcome CompileScript(const std::filesystem::path& script, std::string_view text, const FileReader& read,
                      win::ResourceWriter& writer);

}  // namespace rescomp
