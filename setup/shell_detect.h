#pragma once
// The Chinese-language shell of another firm ("Richwin for NT"), which
// setup only detects.
namespace setup {

// True when the shell's default code is neither 0 nor 0xFFFF, or when its
// main window "Chinese Star" is open.
bool DetectFarEastShell();

}  // namespace setup
