#pragma once
// The playback driver's document: the engine's document whose preview runs
// the print preview window over the job's saved pages before anything is
// printed.
#include <cstdint>

#include "engine/document.h"

class ReducedPageImage;

// What the preview needs of a page beyond playing it: reading it back from
// the job's spool file, and its place on a preview sheet.
class PreviewPageOps {
 public:
  virtual ~PreviewPageOps() = default;
  // Reads the page's render lists back so that its Render plays them
  // without reading: 0 or a negative status.
  virtual int32_t Unspool(DeviceContext* dc, Page* page) = 0;
  virtual int32_t Place(DeviceContext* dc, Page* page, ReducedPageImage* image, uint16_t slot, uint16_t columns,
                        uint16_t rows, uint16_t image_width, uint16_t image_height) = 0;
};

// The cells of a preview sheet and its extent (1/2400 inch) by the
// context's layout mode; *pages may change (layout mode 32 previews one
// sheet of two pages unless the job prints two-sided).
struct PreviewSheetLayout {
  uint16_t columns = 1, rows = 1;
  uint32_t width = 0, height = 0;
};
PreviewSheetLayout PreviewSheetLayoutOf(const DeviceContext& dc, uint16_t* pages);

// Shows every registered page of the document in a preview window and waits
// for the user: 0 to print, -6 when the user cancelled, or a negative
// status. A preview that cannot be shown answers 0: the job prints.
int32_t RunPreview(DeviceContext* dc, Document& document, PreviewPageOps& ops);

class DDIDocument : public Document {
 public:
  using Document::Document;
  // Tells the status monitor that the preview starts, then runs it.
  int32_t PreviewDoc(DeviceContext* dc) override;
};

// Makes the job's document into *out with the engine's presentation and
// output options, then tells the virtual printer (VPSendBGMessage 101),
// whose answer is the status. The document's failure (with nothing handed
// out), or -3 without memory.
int32_t CreateDDIDocument(Document** out, DeviceContext* dc, uint16_t presentation, uint16_t output);
