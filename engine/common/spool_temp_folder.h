#pragma once
#include <cstdint>
#include <string>

// The folder of a job's temporary files (spool and spill files): the
// setting "SpoolFileTempDir" of section "Spooler" of the driver settings,
// a drive-letter folder mapped through the drive table, else the runtime
// root's spool folder. The setting is text from outside, so it never
// names a native folder: "..", network and device names are refused, and
// a name without a drive is taken on drive c. A setting longer than
// max_chars counts as none. The native folder, or empty when the setting
// is refused.
std::u16string SpoolTempFolder(uint32_t max_chars);
