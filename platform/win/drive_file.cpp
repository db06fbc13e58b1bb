/*
 * Returns HFILE_ERROR for an empty path and passes others to the two-argument CreateNewFile.
 */
#include "platform/win/drive_file.h"

#include "platform/win/temp_file.h"

namespace win {

HFILE CreateNewFile(const fs::path& path) { return path.empty() ? HFILE_ERROR : CreateNewFile(path.c_str(), nullptr); }

}  // namespace win
