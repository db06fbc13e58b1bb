#pragma once
// The preparing window (template 1708): shown while setup copies files.
#include "setup/setup_state.h"

namespace setup {

inline constexpr int kPreparingTemplate = 1708;
inline constexpr int kPreparingTitle = 1040;  // the bold line
inline constexpr int kPreparingBody = 1041;

// Shows the window, modeless and not activated, with the row's texts.
void ShowPreparingWindow(SetupState& s);
// Destroys whichever of setup's windows are open.
void DestroySetupWindows(SetupState& s);

}  // namespace setup
