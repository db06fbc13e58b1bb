#pragma once
// Files that the port stack's settings name for its logs. Such a name is
// outside data: a drive-letter path or a bare file name is taken through
// the drive mapping into the runtime root; any other name names no file.
#include <filesystem>
#include <string_view>

namespace io {

// The file a log name stands for; empty when it names none.
std::filesystem::path LogFilePath(std::string_view name);

// Appends text to the named log file (made 0600 when missing, never
// through a link), opened and closed for this one write so that several
// processes may share the file. False when it cannot be written.
bool AppendToNamedFile(std::string_view name, std::string_view text);

}  // namespace io
