#pragma once
// The spill file of pages printed straight through: render lists that do
// not fit their memory budget go there until the page has played. One file
// per job, named in the context; each page that needs it makes it afresh.
#include <cstdint>
#include <string>

struct DeviceContext;

// "<dir>\~cvNNNN.TMP": no second backslash after a directory of three
// characters or fewer (a drive root ends in one).
std::u16string SpillFileName(const std::u16string& dir, uint32_t number);

// Opens the job's spill file for a page: kept when still open, else created
// exclusively (never through a link or over a file that is there) under
// the job's name, or a new name in SpoolTempFolder (the drive-letter
// folder "SpoolFileTempDir" of "Spooler", or the spool folder); spill length 0 for a new file. 0, or -1604 (logged) when
// no file can be made or its name does not fit the context. The name
// serves this process (SpoolTempFolderFitting): a folder whose own path is
// too long is named through a descriptor the process holds; a setting
// whose folder, as written, gives a name that does not fit is refused.
int32_t OpenSpillFile(DeviceContext* dc);

// Closes and deletes the spill file; its name stays for the next page.
void CloseSpillFile(DeviceContext* dc);

// At the job's end: closes and deletes a spill file that a page opened and
// never played (a cancelled or failed job). A context whose spill handle is
// another file (the spool file a back end reads pages from, under a name
// carried over from the front end) is left alone.
void DiscardSpillFile(DeviceContext* dc);
