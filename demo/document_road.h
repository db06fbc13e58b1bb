#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "demo/document_page.h"
#include "demo/print_road.h"

namespace demo {

// What printing the document left: the job's file of blocks (the kernel
// module's packet stream as the spooler kept it) and the framed command
// stream the printer was sent. Both are taken out of the runtime root.
struct PrintedDocument {
  uint32_t job_id = 0;
  // Where the page drew, in pixels of the device's printable area at dpi.
  std::vector<DocumentPage::Area> areas;
  uint32_t dpi = 0;
  // The printable area's top left corner on the sheet, in the same pixels.
  kgre::Point offset{};
  std::vector<uint8_t> job_file;
  std::vector<uint8_t> stream;
};

// What the user chose for the document beyond the job's quality and media.
struct DocumentChoices {
  uint16_t copies = 1;
  bool collate = false;
  bool summary = false;  // the job summary shows at the job's start
  bool preview = false;  // the print preview shows before the job prints
  // Seconds an unanswered summary or preview waits before the job prints;
  // 0 leaves the driver's minute.
  uint16_t continueSeconds = 0;
  // The document takes the printer's default device mode as it stands:
  // its quality, media, copies and collation are not set by the demo.
  bool printer_defaults = false;
};

// What the printer's default device mode (as its driver hands it to an
// application) holds of the choices: its quality and media into `job`, its
// copies and collation into `choices`. False with *error when the printer
// is not there or its driver gives no device mode.
bool ReadPrinterDefaults(PrintJob& job, DocumentChoices* choices, std::string* error);

// Makes the printer of `job` print documents of drawing calls: its
// user-mode driver is DRVSHIM, the spooler keeps its job files, and the
// job's start shows the job summary ("Options" 3) or the print preview
// ("Options" 2) when the choices ask for one, else nothing ("Options" 1).
bool SetUpDocumentPrinting(const PrintJob& job, std::string* error, const DocumentChoices& choices = {});

// Prints the document page (with caption under its title) as an
// application does: the job's device mode (the job's quality and media,
// the choices) comes from the printer's driver; KGRAPH, enabled on the
// printer with the device mode its driver makes of that for a device
// context, turns the drawing calls into the packet
// stream; a spooler job keeps and plays it through DRVSHIM, GFXDRV,
// RENDPIPE and the engine; the port takes the framed stream.
// The job's own context is released first: the playback driver makes the
// document's, on the same virtual printer.
bool PrintDocument(PrintJob& job, const std::string& caption, const DocumentChoices& choices, PrintedDocument* out,
                   std::string* error);

}  // namespace demo
