#pragma once
// The setup launcher's main sequence.
#include <filesystem>

namespace setup {

// Runs setup from `setup_folder` (the folder of the program, where
// "cvkins.cfg" and the files to copy lie) and answers the exit code: 1
// after a failed system check, 0 after a failed administrator check, else
// 1 when both file lists were copied and 0 when not.
int RunSetup(const std::filesystem::path& setup_folder);

}  // namespace setup
