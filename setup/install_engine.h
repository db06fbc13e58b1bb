#pragma once
// The install engine, outside the system: started from the target folder
// with the arguments that tell it where the files came from.
#include <string>
#include <vector>

#include "setup/setup_state.h"

namespace setup {

// The engine's argument vector: its path, then the command line's own
// words, each path one element; LANGPATH only after a language choice.
std::vector<std::string> InstallEngineArguments(const SetupState& s);
// Starts the engine in the target folder and does not wait; false when it
// cannot be started.
bool StartInstallEngine(const SetupState& s);

}  // namespace setup
