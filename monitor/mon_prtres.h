#pragma once
// The printer-resource modules of the process, one per file, each counted.
// A thread's module in use is the one it took last and has not given back;
// a thread that took none sees the process's module when there is just one.
#include <string>

#include "comsvc/cs_module.h"

namespace mon {

// Takes one use of the named module, loading it at its first use; false when
// it cannot be loaded.
bool PrtResTake(const char16_t* file_name);
// Gives back the calling thread's last use; false when it had none.
bool PrtResGiveBack();
// The calling thread's module in use and its count of uses; null and 0 for
// none.
CSModule PrtResInUse(int* uses = nullptr);
// Frees every module at library end; later give-backs of their uses do
// nothing.
void PrtResFreeAll();

}  // namespace mon
