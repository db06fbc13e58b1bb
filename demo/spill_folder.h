#pragma once
// Why a job's spill files cannot be made: the folder that the setting
// "SpoolFileTempDir" names is refused, missing or closed, so a failed
// document can say which folder and which setting.
#include <string>

namespace demo {

// Empty when the setting is not given (the spool folder serves) or names a
// folder that can take files; else the folder, the setting and the reason.
std::string SpillFolderProblem();

}  // namespace demo
