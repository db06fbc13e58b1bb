#pragma once
// The back-end pass of a saved job: the job's context re-created from the
// copy in its spool file's trailer, every saved page registered with a new
// document, and the document completed (printed). Only a spool file that a
// live job of this process wrote is played; that job lends the pass its
// spooler handle and its up-scaling.
#include <cstdint>

#include "gfxdrv/gfxdrv_api.h"

class SpoolFile;
struct DeviceContext;

// The trailer of a front-end spool file: the context copy at `contextAt`,
// then the page count, the page table and the copy's offset, which ends the
// file.
struct SpoolTrailer {
  uint32_t contextAt = 0;
  uint16_t pageCount = 0;
  uint32_t tableAt = 0;
};

// Reads and checks the trailer: its parts fill the file exactly and every
// page-table entry lies among the page records before the context copy.
// 0, the file's failure, or -1602 for a trailer that does not hold.
int32_t ReadSpoolTrailer(SpoolFile* file, SpoolTrailer* trailer);

// The output options of a saved job's document: made with `output`, then
// given `twoSided` when that is not 0. By layout, copy-mode mark, pages
// saved, two-sided mode and whether the printer turns the second side the
// other way.
struct SavedJobOptions {
  uint16_t output = 0;
  uint16_t twoSided = 0;
};
SavedJobOptions SavedJobOutputOptions(uint16_t layout, uint16_t copy_mark, uint16_t pages, uint16_t duplex,
                                      bool other_order);

// While a live job's saved pages are printed, its spool file is known by
// name to the back-end pass (one name per job).
void AnnounceSpoolFile(const char16_t* name, DeviceContext* front_end);
void WithdrawSpoolFile(const char16_t* name);

// Prints the saved job in the spool file of that name, on the port; -508
// (nothing read) when no live job of this process wrote it. 0, -6 when the
// job was cancelled, or the failing step's status.
GFXDRV_API int32_t CreateBackEndSpoolFile(const char16_t* name, const char16_t* port, const char16_t* printer);
