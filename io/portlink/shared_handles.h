#pragma once
// LPT1..LPT3 shared between processes: the first opener creates the
// device handle, later ones duplicate the handle of the last process in the
// port's table. Callers hold the library mutex.
#include <string_view>

#include "io/portlink/library.h"

namespace portlink {

// bidirectional: 1 modes 4/8 (noted in the registry), 0 modes 4/2 (noted),
// anything else modes 4/2 and no note. 0 on failure (last error set).
par::Handle OpenSharedPortHandle(Library& lib, std::u16string_view port, int bidirectional);
// Removes this process's entry for the handle and closes it.
int DeleteOwnFileHandle(Library& lib, std::u16string_view port, par::Handle h);

}  // namespace portlink
