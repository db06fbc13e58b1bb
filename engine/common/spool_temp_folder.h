#pragma once
#include <cstdint>
#include <functional>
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

// As SpoolTempFolder, for a file whose name, made from the folder's text,
// goes into a fixed-size field; `fits` tells whether the name made from a
// text fits it. A folder that the setting names must fit as the setting
// writes it ("C:\TEMP"), the length its user sees. The folder is then given
// by its own path when that fits, else by a short path that serves this
// process (win::HeldFolderPath), so however long the path of the runtime
// root is, the name fits. Empty when the setting is refused or too long,
// or no path that fits can be had.
std::u16string SpoolTempFolderFitting(uint32_t max_chars, const std::function<bool(const std::u16string&)>& fits);
