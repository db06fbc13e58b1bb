#pragma once
// Which printer names and ports prnadmin add takes: a printer it adds
// prints, and its status monitor can keep the printer's settings.
#include <string>

namespace prnadmin {

// Why a printer of this name could not be printed on or watched, as the
// end of a sentence beginning with the name ("holds a comma, ..."); empty
// when the name can be added.
std::string RefusedPrinterName(const std::u16string& name);

// Why a printer on this port could print no job, or would not be served
// as the kind of port its name makes it (parallel, serial, file, network);
// empty when it can be added.
std::string RefusedPort(const std::u16string& port);

// A name as a message shows it: control characters written as \n, \t or
// \xNN, so that a name never moves the terminal's cursor or sets its colours.
std::string ShownName(const std::string& name);

}  // namespace prnadmin
