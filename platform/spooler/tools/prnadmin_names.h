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

// Whether the system takes a printer on this port for a printer on the
// network: the print engine of the printer-driver directory reads its kind
// as a network port's (GetPortType). Its status monitor then waits for a
// print server's word of each job. False when there is no engine to ask,
// which no job could print through.
bool NetworkPort(const std::u16string& port);

// Whether the name is a connection to another computer's printer
// ("\\SERVER\PRINTER"), which the system watches as a network printer
// whatever its port.
bool PrinterConnection(const std::u16string& name);

// What a job on a network port starts, as a person is told of it: the
// monitor and the network agent, which run on until "watcher KillAll".
std::string NetworkPortNote();

// A name as a message shows it: as typed, unless it holds a control
// character or bytes that are no printable UTF-8; those are written as \n,
// \t or \xNN and its backslashes doubled, so that a name never moves the
// terminal's cursor or sets its colours, and an escape shown is never the
// name's text.
std::string ShownName(const std::string& name);

}  // namespace prnadmin
