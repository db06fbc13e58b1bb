#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comsvc/cs_types.h"

namespace win {
class Module;
struct ResourceEntry;
}  // namespace win

// Libraries loaded by name from the printer-driver directory.
using CSModule = win::Module*;
COMSVC_API int32_t CSLoadLibrary(const char16_t* name, CSModule* out);  // -2800 when it cannot be loaded
COMSVC_API int32_t CSGetProcAddress(CSModule module, const char* name, void** entry);  // -2802 when missing
COMSVC_API int32_t CSFreeLibrary(CSModule module);

// Starts a program of the printer-driver directory with these arguments
// (argv[0] names the program, "WATCHER.EXE"); never waits. 0 once started.
// The arguments reach the program as given: there is no shell. The show
// command reaches it as win::StartShowCommand. The program runs on by
// itself: its standard input, output and error are /dev/null.
COMSVC_API int32_t CSCreateProcess(const std::vector<std::u16string>& argv, int32_t show, int32_t reserved);
// The same, handing out the started program's process id (for waiting
// until it is input-idle).
COMSVC_API int32_t CSCreateProcess(const std::vector<std::u16string>& argv, int32_t show, int32_t reserved,
                                   uint32_t* process_id);

// Resources of a loaded module.
using CSResource = const win::ResourceEntry*;
COMSVC_API CSResource CSFindResource(CSModule module, uint32_t id, uint32_t type);
COMSVC_API uint32_t CSSizeofResource(CSModule module, CSResource res);
COMSVC_API CSResource CSLoadResource(CSModule module, CSResource res);
COMSVC_API const void* CSLockResource(CSResource res);
COMSVC_API void CSUnlockResource(CSResource res);
COMSVC_API void CSFreeResource(CSResource res);
