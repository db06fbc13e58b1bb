#pragma once
// Where a program's resources are found: first its own (a resource module
// compiled into the program), then every module that joined the process's
// resource search, in the order they joined. A resource-only extension
// library joins from its entry routine, so that its host finds the
// library's templates and strings as its own.
#include <cstdint>
#include <span>

#include "platform/win/export.h"
#include "platform/win/resource_file.h"
#include "platform/win/status.h"

namespace win {

class Module;

// The program's own resources, from the bytes of a resource module file;
// BadFormat when they are no such file. Called once at start.
WIN_API Status SetProgramResources(std::span<const uint8_t> file);
// Null when the program has none.
WIN_API const ResourceTable* ProgramResources();

WIN_API void JoinResourceSearch(Module* m);
WIN_API void LeaveResourceSearch(Module* m);

// True when the program or a module of the search holds the resource;
// *where is then that module (null for the program itself).
WIN_API bool FindResourceInSearch(uint32_t type, uint32_t id, Module** where);

}  // namespace win
