#pragma once
#include "platform/win/export.h"
#include "platform/win/module.h"

namespace win {

// Keeps a loaded module's code mapped for the rest of the process, though
// its count may drop to nothing and it is loaded again later. For a library
// with thread-local state that a process loads over and over (one job after
// another): unmapping it would leave its blocks in every thread that ran it.
// Nothing happens for a module without code.
WIN_API void KeepModuleMapped(const Module* module);

}  // namespace win
