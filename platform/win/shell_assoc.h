#pragma once
// The shell's file associations: the program that opens files of an
// extension, named under HKEY_CLASSES_ROOT\<extension> (default value) as
// a program of the printer-driver directory. Opening a file starts that
// program with the file as its one argument; the file itself is never run.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/process.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// The program associated with the file's extension (compared without
// case); empty when there is none or it is not in the printer-driver
// directory.
WIN_API fs::path FindExecutableFor(const fs::path& file);
// Starts the associated program on the file without waiting: NotFound
// when there is no program for it or the file does not exist.
WIN_API Status ShellOpen(const fs::path& file);
// Starts the associated program to print the file, as {program, "/p",
// file}, without waiting; NotFound as for ShellOpen.
WIN_API Status ShellPrint(const fs::path& file);

// Associates an extension (".htm") with a program name ("BROWSER").
WIN_API Status SetAssociation(std::u16string_view extension, std::u16string_view program);

}  // namespace win
